/*
 * Reads the process's environment once into a plain value and answers lookups from that copy, so
 * later changes to the process's variables do not show.
 */
#include "Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::string Environment::Variable(const std::string& name) const {
  const auto found = variables.find(name);
  return found == variables.end() ? std::string() : found->second;
}

std::string Environment::XdgFolder(const std::string& variable, const std::string& belowHome) const {
  const std::string value = Variable(variable);
  return !value.empty() && value[0] == '/' ? value : (std::filesystem::path(home) / belowHome).string();
}

Environment ThisProcessEnvironment() {
  Environment environment;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    // An empty HOME counts as unset. When the user has no password entry either, home ends up
    // empty rather than null.
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "";
  }
  environment.home = home;
  for (const char* name : Environment::kVariables)
    if (const char* value = std::getenv(name)) environment.variables[name] = value;
  return environment;
}
