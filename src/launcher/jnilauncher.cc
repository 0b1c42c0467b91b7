// The in-process JVM launch shared by the launcher and the macOS runner.
#include "launcher/jnilauncher.h"

#include <dlfcn.h>
#include <jni.h>

#include <algorithm>
#include <cstring>
#include <optional>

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

namespace {

// The steps of launchJavaJNI, in its order.

void logLaunchCall(const std::vector<std::string>& jvmArguments, const std::vector<std::string>& classPath,
                   const std::vector<std::string>& appArguments) {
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
}

// The class path option first, then the JVM arguments; sized to fit, so
// every option given reaches the JVM. Each is logged.
std::vector<JavaVMOption> makeVMOptions(const std::vector<std::string>& jvmArguments,
                                        const std::vector<std::string>& classPath) {
  std::vector<JavaVMOption> options;
  std::string classPathOption = getClassPathFor(classPath);
  if (!classPathOption.empty()) options.push_back({keepOption(classPathOption), nullptr});
  for (const std::string& argument : jvmArguments) options.push_back({keepOption(argument), nullptr});
  for (size_t i = 0; i < options.size(); i++) {
    logMessage("[JNILaunch] JNI Option %d=%s\n", static_cast<int>(i), options[i].optionString);
  }
  return options;
}

bool createVM(CreateJavaVM createJavaVM, std::vector<JavaVMOption>& options, JavaVM** vm, JNIEnv** env) {
  if (!createJavaVM) {
    logMessage("[JNILaunch] [ERROR] The JRE library has no JNI_CreateJavaVM!\n");
    return false;
  }
  JavaVMInitArgs initArgs{};
  initArgs.version = JNI_VERSION_1_4;
  initArgs.nOptions = static_cast<jint>(options.size());
  initArgs.options = options.data();
  initArgs.ignoreUnrecognized = JNI_TRUE;
  if (createJavaVM(vm, reinterpret_cast<void**>(env), &initArgs) != JNI_OK) {
    logMessage("[JNILauncher] Create Java VM Failed!\n");
    return false;
  }
  return true;
}

struct MainMethod {
  jclass mainClass = nullptr;
  jmethodID method = nullptr;
};

// The class in dotted or slashed form, and its static main(String[]).
std::optional<MainMethod> findMainMethod(JNIEnv* env, const std::string& clazz) {
  std::string className = clazz;
  std::replace(className.begin(), className.end(), '.', '/');
  logMessage("[JNILauncher] Searching for clazz %s\n", className.c_str());
  MainMethod main;
  main.mainClass = env->FindClass(className.c_str());
  if (!main.mainClass) {
    logMessage("[JNILauncher] Searching for clazz failed!\n");
    return std::nullopt;
  }

  logMessage("[JNILauncher] Searching for main method %s\n", className.c_str());
  main.method = env->GetStaticMethodID(main.mainClass, "main", "([Ljava/lang/String;)V");
  if (!main.method) {
    // Calling through a null method id would crash the JVM; say why instead.
    describePendingException(env);
    logMessage("[JNILauncher] Searching for main method failed!\n");
    return std::nullopt;
  }
  return main;
}

// The String[] for main, each argument in modified UTF-8; null after a log
// line when the array or one of its strings cannot be made.
jobjectArray makeArgumentArray(JNIEnv* env, const std::vector<std::string>& appArguments) {
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray javaArguments =
      stringClass ? env->NewObjectArray(static_cast<jsize>(appArguments.size()), stringClass, nullptr) : nullptr;
  if (!javaArguments) {
    describePendingException(env);
    logMessage("[JNILauncher] Creating the argument array failed!\n");
    return nullptr;
  }
  for (size_t i = 0; i < appArguments.size(); i++) {
    logMessage("[JNILauncher] Set argument %d to %s\n", static_cast<int>(i), appArguments[i].c_str());
    jstring argument = env->NewStringUTF(toModifiedUtf8(appArguments[i]).c_str());
    if (argument) {
      env->SetObjectArrayElement(javaArguments, static_cast<jsize>(i), argument);
      // The array holds it now; without this every argument would keep a
      // local reference until main returns.
      env->DeleteLocalRef(argument);
    }
    if (!argument || env->ExceptionCheck()) {
      describePendingException(env);
      logMessage("[JNILauncher] Setting argument %d failed!\n", static_cast<int>(i));
      return nullptr;
    }
  }
  return javaArguments;
}

// Hands control to Java; what main threw is printed, and the VM destroyed.
void runMainAndDestroy(JavaVM* vm, JNIEnv* env, const MainMethod& main, jobjectArray javaArguments) {
  logMessage("[JNILauncher] About to execute static void method.\n");
  closeLoggedFile();
  env->CallStaticVoidMethod(main.mainClass, main.method, javaArguments);

  logMessage("[JNILauncher] Run complete.\n");
  if (env->ExceptionOccurred()) env->ExceptionDescribe();

  logMessage("[JNILauncher] Destroying runtime.\n");
  vm->DestroyJavaVM();
  logMessage("[JNILauncher] Done!\n");
}

}  // namespace

int launchJavaJNI(const std::string& clazz, const std::string& jreFolder,
                  const std::vector<std::string>& jvmArguments,
                  const std::vector<std::string>& classPath,
                  const std::vector<std::string>& appArguments) {
  void* library = loadJVMLibrary(jreFolder);
  if (!library) {
    logMessage("[JNILaunch] [ERROR] Unable to load JRE library!\n");
    return 1;
  }
  auto createJavaVM = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));

  logLaunchCall(jvmArguments, classPath, appArguments);
  std::vector<JavaVMOption> options = makeVMOptions(jvmArguments, classPath);

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (!createVM(createJavaVM, options, &vm, &env)) return 1;
  const std::optional<MainMethod> main = findMainMethod(env, clazz);
  if (!main) return 1;
  jobjectArray javaArguments = makeArgumentArray(env, appArguments);
  if (!javaArguments) return 1;
  runMainAndDestroy(vm, env, *main, javaArguments);
  return 0;
}
