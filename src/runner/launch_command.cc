#include "runner/launch_command.h"

#include <cstdio>

#include "runner/folders.h"
#include "runner/jreutils.h"
#include "runner/launch.h"
#include "runner/run_context.h"
#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

constexpr int kPropertiesRetries = 5;
constexpr int kRetryWaitMs = 500;

}  // namespace

std::string buildClassPath(const std::string& launchedFolder, const std::vector<std::string>& entries) {
  std::string classPath;
  for (const std::string& entry : entries) {
    std::string joined = launchedFolder;
    pathcat(joined, entry);
    size_t added = joined.size() + (classPath.empty() ? 0 : 1);
    if (classPath.size() + added > kClassPathBufferSize - 1) {
      logMessage("[Extractor] Class path full, leaving out %s\n", entry.c_str());
      continue;
    }
    if (!classPath.empty()) classPath += ':';
    classPath += joined;
  }
  return classPath;
}

std::vector<std::string> heapOptions(long jvmMem, long jvmStack) {
  std::vector<std::string> options;
  if (jvmMem > 0) options.push_back("-Xmx" + std::to_string(jvmMem) + "m");
  if (jvmStack > 0) options.push_back("-Xms" + std::to_string(jvmStack) + "m");
  return options;
}

std::vector<std::string> buildJavaArguments(const JavaCommand& command) {
  const size_t limit = kJavaArgumentSlots - 1;
  std::vector<std::string> arguments;
  // Adds entries while more than keepFree slots are left; false (logged) when
  // some had to be left out.
  auto addWhileRoom = [&](const std::vector<std::string>& entries, size_t keepFree) {
    for (const std::string& entry : entries) {
      if (arguments.size() + keepFree >= limit) {
        logMessage("[Extractor] Too many java arguments, leaving out %s and the rest\n", entry.c_str());
        return false;
      }
      arguments.push_back(entry);
    }
    return true;
  };
  arguments.push_back(command.program);
  if (command.jvmMem > 0) arguments.push_back("-Xmx" + std::to_string(command.jvmMem) + "m");
  if (command.jvmStack > 0) arguments.push_back("-Xms" + std::to_string(command.jvmStack) + "m");
  arguments.push_back("-cp");
  arguments.push_back(command.classPath);
  // Options give way to the main class and the properties path, without
  // which the JVM would start nothing or the GU would know nothing.
  bool room = addWhileRoom(command.lsoOptions, command.mainClass ? 2 : 0);
  if (!command.mainClass) return arguments;
  arguments.push_back(*command.mainClass);
  arguments.push_back(command.propertiesPath);
  if (room) room = addWhileRoom(command.extraArgs, 0);
  if (room) addWhileRoom(command.runnerArgs, 0);
  return arguments;
}

PropsBuffer buildLaunchProperties(const LaunchParams& params, const std::string& launchedFolder,
                                  const std::vector<std::string>* lsoOptions,
                                  const std::optional<std::string>& requestedUrl) {
  PropsBuffer list = *params.props;
  addStaticProperty(list, "update_url", params.updateUrlField.c_str());
  if (params.updateUrlField == "D" && params.dynamicUpdateUrl) {
    addDynamicProperty(list, "update_url", params.dynamicUpdateUrl->c_str());
  }
  addStaticProperty(list, "app_dir", launchedFolder.c_str());
  addStaticProperty(list, "jre_name", params.jre.c_str());
  addStaticProperty(list, "launched_from_dynprops", params.runnerPath.c_str());
  if (requestedUrl) addDynamicProperty(list, "url_req", requestedUrl->c_str());
  if (lsoOptions != nullptr) {
    addStaticProperty(list, "jvm_options_count", std::to_string(lsoOptions->size()).c_str());
    for (size_t k = 0; k < lsoOptions->size(); ++k) {
      std::string key = "jvm_options_" + std::to_string(k);
      addStaticProperty(list, key.c_str(), (*lsoOptions)[k].c_str());
    }
  }
  return list;
}

std::string makeLaunchPropertiesFile(const std::string& folder) {
  char name[96];
  snprintf(name, sizeof name, "QVLaunchProperties-%lu-%ld", static_cast<unsigned long>(getCurrentTimeMillis()),
           countFolderEntries(folder));
  std::string path;
  return setPath(path, folder, name);
}

bool writeLaunchProperties(const std::string& path, const PropsBuffer& props) {
  FILE* file = createNewFile(path, 0600).release();
  if (file == nullptr) return false;
  logMessage("[Extractor] Writing to file\n");
  size_t length = static_cast<size_t>(propsLen(props));
  bool whole = fwrite(props.data(), 1, length, file) == length;
  whole = fflush(file) == 0 && whole;
  whole = fclose(file) == 0 && whole;
  if (!whole) {
    logMessage("[Extractor] Could not write the whole launch properties file %s\n", path.c_str());
    remove(path.c_str());
  }
  return whole;
}

std::string writeLaunchPropertiesOrExit(const std::string& launchedFolder, const PropsBuffer& props) {
  std::string path = makeLaunchPropertiesFile(launchedFolder);
  logMessage("[Extractor] Writing launch properties to %s\n", path.c_str());
  logMessage("[Extractor] Launch properties length is %d\n", propsLen(props));
  bool written = writeLaunchProperties(path, props);
  for (int retry = 0; !written && retry < kPropertiesRetries; ++retry) {
    path = makeLaunchPropertiesFile(launchedFolder);
    logMessage("[Retry] Writing launch properties to %s\n", path.c_str());
    written = writeLaunchProperties(path, props);
    if (!written) millisleep(kRetryWaitMs);
  }
  if (!written) {
    logError("Unable to write Launch Properties file! Cannot run!\n");
    exitRun(99);
  }
  logMessage("[Extractor] Finished writing launch properties file\n");
  return path;
}
