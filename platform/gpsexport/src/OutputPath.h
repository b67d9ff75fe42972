#pragma once
// Output file names: the first free name in the folder, reserved in the process while an export
// holds it so that two exports never pick the same one. Nothing is made on disk for a reservation:
// the export puts its finished file there without replacing one (see ExportJob).
#include <string>

namespace gpsexport {

// base + ext when no such file exists and no export of this process holds it, else base + "_1" +
// ext, "_2", ...; held until ReleasePath. Empty when the folder is missing or unwritable.
std::string ReserveUniquePath(const std::string& base, const std::string& ext);
void ReleasePath(const std::string& path);

// The target made absolute against the current folder (no link is resolved).
std::string AbsolutePath(const std::string& path);

}  // namespace gpsexport
