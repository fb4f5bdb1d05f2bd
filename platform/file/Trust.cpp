/*
 * Checks the owner before the write bits, so an entry failing both reports its owner.
 */
#include "file/Trust.h"

#include <unistd.h>

std::string WhyNotTrusted(const struct stat& status) {
  if (status.st_uid != geteuid()) return "it belongs to user " + std::to_string(status.st_uid);
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "its group or others can write it";
  return {};
}
