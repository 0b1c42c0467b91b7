#pragma once
// Stand-in for the bundle calls of the platform's CoreFoundation, which
// GNUstep lacks. Only what the runner uses: a bundle made from a folder URL
// and the loading of its executable. A CFURLRef is the NSURL itself, as the
// platform's toll-free bridging lets the runner pass it.

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFError* CFErrorRef;

extern const CFAllocatorRef kCFAllocatorDefault;

/// The bundle at the folder URL, null when the folder does not exist. Its
/// executable is Contents/MacOS/<CFBundleExecutable of Contents/Info.plist>,
/// or the folder's name without its extension when the list names none.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

/// Loads the executable into the process (once); false with a new error
/// object when it does not load.
Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error);

#ifdef __cplusplus
}
#endif
