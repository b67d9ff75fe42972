#pragma once
// Output file names: the first free name in the folder, reserved at once so that two
// exports never pick the same one.
#include <string>

namespace gpsexport {

// base + ext when no such file exists, else base + "_1" + ext, "_2", ... The returned
// path is created empty (exclusively). Empty when the folder is missing or unwritable.
std::string ReserveUniquePath(const std::string& base, const std::string& ext);

// The target made absolute against the current folder (no link is resolved).
std::string AbsolutePath(const std::string& path);

}  // namespace gpsexport
