/*
 * Translates attribute letters to permission bits and back, with the two functions mirroring each
 * other bit for bit, so a change to one needs the same change in the other.
 */
#include "image/FatAttributes.h"

#include <sys/stat.h>

namespace {

bool Has(const FatAttributes& attributes, char letter) {
  return attributes.find(letter) != std::string::npos;
}

}  // namespace

mode_t ModeCarrying(const FatAttributes& attributes, bool isFolder) {
  // A file with "AR" gets 0400 and 0100, so 0500; a folder with "HS" gets 0711.
  mode_t mode = isFolder ? S_IRWXU : S_IRUSR;
  if (!isFolder && !Has(attributes, 'R')) mode |= S_IWUSR;
  if (!isFolder && Has(attributes, 'A')) mode |= S_IXUSR;
  if (Has(attributes, 'S')) mode |= S_IXGRP;
  if (Has(attributes, 'H')) mode |= S_IXOTH;
  return mode;
}

FatAttributes AttributesCarriedBy(mode_t mode, bool isFolder) {
  FatAttributes attributes;
  if (!isFolder && (mode & S_IXUSR) != 0) attributes += 'A';
  if ((mode & S_IXOTH) != 0) attributes += 'H';
  if (!isFolder && (mode & S_IWUSR) == 0) attributes += 'R';
  if ((mode & S_IXGRP) != 0) attributes += 'S';
  return attributes;
}
