// The in-process JVM launch shared by the launcher and the macOS runner.
#include "launcher/jnilauncher.h"

#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <cstring>

#include "launcher/modified_utf8.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

// The JVM may keep pointers into its option texts, so the copies stay alive
// for the rest of the process.
std::vector<std::unique_ptr<char[]>>& optionCopies() {
  // Allocated once and never deleted, so no static destructor frees the texts at exit while JVM
  // threads may still run. Growing the vector moves only the unique_ptrs; the character arrays
  // keep their addresses, so pointers handed out earlier stay valid.
  static auto* copies = new std::vector<std::unique_ptr<char[]>>;
  return *copies;
}

// The pointer is non-const because JavaVMOption::optionString is a plain char*. Ownership stays
// with optionCopies, so the caller must not free it.
char* keepOption(std::string_view text) {
  optionCopies().push_back(cloneString(text));
  return optionCopies().back().get();
}

// Prints and clears what the JVM threw (an OutOfMemoryError, say): no JNI
// call may follow with an exception pending.
void describePendingException(JNIEnv* env) {
  if (env->ExceptionCheck()) env->ExceptionDescribe();
}

}  // namespace

// Copies by length because a string_view need not end in NUL; "-Xmx1g" has 6 characters and gets 7
// bytes.
std::unique_ptr<char[]> cloneString(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The candidate order is the priority. A library that exists but fails to load is passed over just
// like a missing one, and the caller owns the returned handle.
void* loadFirstJVMLibrary(const std::string& jreFolder, std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    std::string path;
    setPath(path, jreFolder, candidate);
    if (void* handle = dlopen(path.c_str(), RTLD_LAZY)) {
      logMessage("[JNILaunch] Identified JRE path as %s\n", path.c_str());
      return handle;
    }
  }
  logMessage("[JNILaunch] [ERROR] Could not load dynamic library!\n");
  return nullptr;
}

// The prefix is chosen while the option is still empty, so it appears once: {"a.jar", "b.jar"}
// gives "-Djava.class.path=a.jar:b.jar". The empty result for no entries lets launchJavaJNI leave
// the option out.
std::string getClassPathFor(const std::vector<std::string>& entries) {
  std::string option;
  for (const std::string& entry : entries) {
    option += option.empty() ? "-Djava.class.path=" : ":";
    option += entry;
  }
  return option;
}

// The thread that creates the JVM becomes its main thread, and env is valid on that thread alone,
// so creation, lookup, the call to main and the destruction all stay in this one function.
int launchJavaJNI(const std::string& clazz, const std::string& jreFolder,
                  const std::vector<std::string>& jvmArguments,
                  const std::vector<std::string>& classPath,
                  const std::vector<std::string>& appArguments) {
  void* library = loadJVMLibrary(jreFolder);
  if (!library) {
    logMessage("[JNILaunch] [ERROR] Unable to load JRE library!\n");
    return 1;
  }
  // A missing symbol gives null here and is reported further down, after the arguments and options
  // have been logged.
  auto createJavaVM = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));

  logMessage("[JNILaunch] ------- JNI Launch call -------\n");
  for (size_t i = 0; i < jvmArguments.size(); i++) {
    logMessage("[JNILaunch] JVM Argument %d = %s\n", static_cast<int>(i), jvmArguments[i].c_str());
  }
  for (size_t i = 0; i < classPath.size(); i++) {
    logMessage("[JNILaunch] CP Argument %d = %s\n", static_cast<int>(i), classPath[i].c_str());
  }
  for (size_t i = 0; i < appArguments.size(); i++) {
    logMessage("[JNILaunch] App Argument %d = %s\n", static_cast<int>(i), appArguments[i].c_str());
  }

  // Sized to fit: every option given reaches the JVM.
  std::vector<JavaVMOption> options;
  std::string classPathOption = getClassPathFor(classPath);
  // The class path goes in first, then the JVM arguments in command-line order.
  if (!classPathOption.empty()) options.push_back({keepOption(classPathOption), nullptr});
  for (const std::string& argument : jvmArguments) options.push_back({keepOption(argument), nullptr});

  JavaVMInitArgs initArgs{};
  initArgs.version = JNI_VERSION_1_4;
  initArgs.nOptions = static_cast<jint>(options.size());
  // Points into the vector's own storage, so no option may be added between here and the
  // createJavaVM call.
  initArgs.options = options.data();
  // Lets the JVM skip unknown options that begin with "-X" or "_"; other unknown options still
  // make the creation fail.
  initArgs.ignoreUnrecognized = JNI_TRUE;
  for (size_t i = 0; i < options.size(); i++) {
    logMessage("[JNILaunch] JNI Option %d=%s\n", static_cast<int>(i), options[i].optionString);
  }

  if (!createJavaVM) {
    logMessage("[JNILaunch] [ERROR] The JRE library has no JNI_CreateJavaVM!\n");
    return 1;
  }
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (createJavaVM(&vm, reinterpret_cast<void**>(&env), &initArgs) != JNI_OK) {
    logMessage("[JNILauncher] Create Java VM Failed!\n");
    return 1;
  }

  std::string className = clazz;
  // JNI class names use slashes: "com.example.Main" becomes "com/example/Main".
  std::replace(className.begin(), className.end(), '.', '/');
  logMessage("[JNILauncher] Searching for clazz %s\n", className.c_str());
  jclass mainClass = env->FindClass(className.c_str());
  if (!mainClass) {
    logMessage("[JNILauncher] Searching for clazz failed!\n");
    return 1;
  }

  logMessage("[JNILauncher] Searching for main method %s\n", className.c_str());
  // The descriptor means one String array in, nothing out; a main of another shape is not found.
  // The lookup also initializes the class, so its static initializer runs here and may throw.
  jmethodID mainMethod = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
  if (!mainMethod) {
    // Calling through a null method id would crash the JVM; say why instead.
    describePendingException(env);
    logMessage("[JNILauncher] Searching for main method failed!\n");
    return 1;
  }

  jclass stringClass = env->FindClass("java/lang/String");
  // Without application arguments this is an array of length 0, not null, as a Java main expects.
  // NewObjectArray is skipped when the String lookup failed, because an exception is pending then.
  jobjectArray javaArguments =
      stringClass ? env->NewObjectArray(static_cast<jsize>(appArguments.size()), stringClass, nullptr) : nullptr;
  if (!javaArguments) {
    describePendingException(env);
    logMessage("[JNILauncher] Creating the argument array failed!\n");
    return 1;
  }
  for (size_t i = 0; i < appArguments.size(); i++) {
    logMessage("[JNILauncher] Set argument %d to %s\n", static_cast<int>(i), appArguments[i].c_str());
    // NewStringUTF expects modified UTF-8, which encodes NUL and characters above U+FFFF
    // differently from standard UTF-8.
    jstring argument = env->NewStringUTF(toModifiedUtf8(appArguments[i]).c_str());
    if (argument) {
      env->SetObjectArrayElement(javaArguments, static_cast<jsize>(i), argument);
      // The array holds it now; without this every argument would keep a
      // local reference until main returns.
      env->DeleteLocalRef(argument);
    }
    // A failed NewStringUTF shows as null, but SetObjectArrayElement returns nothing, so its
    // failure can be seen only through ExceptionCheck.
    if (!argument || env->ExceptionCheck()) {
      describePendingException(env);
      logMessage("[JNILauncher] Setting argument %d failed!\n", static_cast<int>(i));
      return 1;
    }
  }

  logMessage("[JNILauncher] About to execute static void method.\n");
  closeLoggedFile();
  env->CallStaticVoidMethod(mainClass, mainMethod, javaArguments);

  logMessage("[JNILauncher] Run complete.\n");
  // An exception that escaped main is printed but does not change the result, which stays 0.
  if (env->ExceptionOccurred()) env->ExceptionDescribe();

  logMessage("[JNILauncher] Destroying runtime.\n");
  // Blocks until the last non-daemon Java thread ends, so an application whose main returns early
  // while its other threads work on is not cut off.
  vm->DestroyJavaVM();
  logMessage("[JNILauncher] Done!\n");
  return 0;
}
