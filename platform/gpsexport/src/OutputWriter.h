#pragma once
// The files the export writes: one writer per kind, fed frame by frame, streaming to a
// file so a long span needs no memory.
#include <cstdio>
#include <memory>
#include <string>

#include "Format.h"
#include <RecRecords.h>

namespace gpsexport {

class OutputWriter {
public:
    virtual ~OutputWriter() = default;
    // Writes the head of the document; `title` names what was exported.
    virtual void Begin(std::FILE* f, const std::string& title) = 0;
    virtual void Add(std::FILE* f, const BFrameData& frame, const WallTime& when) = 0;
    // Completes the document (also after a stop, so the file stays well-formed).
    virtual void Finish(std::FILE* f) = 0;
};

// kind: GPSEXPORT_KIND_KML, _GPS_TXT or _SENSOR_TXT; null for anything else.
std::unique_ptr<OutputWriter> MakeOutputWriter(int kind);

}  // namespace gpsexport
