#pragma once

#include <string>

class NorFlash;

// Programs an Intel HEX image into the flash, each 16-bit word high byte first as the images
// hold them (the reverse of FlashImageBytes). False, with a reason, when the file cannot be
// read, a record is malformed or fails its checksum, or data lie beyond the flash.
bool LoadIntelHexIntoFlash(const std::string& path, NorFlash& flash, std::string& error);
