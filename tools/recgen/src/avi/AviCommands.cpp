// The AVI sub-command of recgen, `avi` (a recorder folder tree of AVI recordings), and the AVI
// days of `demo`.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recgen/AviWriter.h"
#include "recgen/Command.h"
#include "recgen/Drive.h"
#include "recgen/Encoder.h"
#include "recgen/QelsWriter.h"
#include "recgen/Tone.h"

namespace recgen {
namespace {

AviInfoSample InfoFromDrive(const DriveSample& d) {
  AviInfoSample s;
  s.bValid = d.gps.valid;
  s.nSpeedUnit = int8_t(d.gps.speedUnit);
  // The AVI recorders store the speed in hundredths of the unit.
  s.wSpeed = uint16_t(d.gps.speed * 100);
  s.dLatitude = d.gps.latitude;
  s.dLongitude = d.gps.longitude;
  s.dHeading = d.gps.headingCenti / 100.0;
  s.bGSensor = d.sensor.scale != 0;
  s.nX = int8_t(d.sensor.x);
  s.nY = int8_t(d.sensor.y);
  s.nZ = int8_t(d.sensor.z);
  s.bInputs = d.inputsRecorded;
  s.nInputs = d.inputs;
  return s;
}

bool WriteChannel(const std::string& path, const AviTreeSpec& spec, const AviClipSpec& clip, int channel,
                  const std::vector<EncodedFrame>& pictures, std::string* error) {
  AviWriterConfig config;
  config.nWidth = spec.width;
  config.nHeight = spec.height;
  config.dwRate = uint32_t(spec.fps);
  config.dwScale = 1;
  config.bAudioStream = spec.audio;
  config.index = spec.index;
  config.privateHeader = MakeAviPrivateHeader(spec.identity);
  CAviWriter w;
  if (!w.Open(path, config)) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  DriveConfig dc;
  dc.seed = spec.seed + uint32_t(clip.hour * 60 + clip.minute);
  dc.invalidEverySec = spec.invalidEverySec;
  dc.mphEverySec = spec.mphEverySec;
  dc.fastEverySec = spec.fastEverySec;
  dc.spikeEverySec = spec.spikeEverySec;
  dc.recordInputs = spec.inputs;
  const Drive drive(dc);
  const int count = clip.seconds * spec.fps;
  const int samplesPerFrame = 8000 / spec.fps;
  for (int i = 0; i < count && size_t(i) < pictures.size(); ++i) {
    const EncodedFrame& f = pictures[size_t(i)];
    w.AddVideo(f.data.data(), f.data.size(), f.key);
    if (spec.audio) {
      const auto pcm = PcmPayload(ToneSamples(440 + 110 * channel, 8000, 1, int64_t(i) * samplesPerFrame,
                                              samplesPerFrame));
      w.AddAudio(pcm.data(), pcm.size());
    }
    if (i % spec.fps == 0) {
      const auto info = MakeAviInfoPayload(InfoFromDrive(drive.At(int64_t(i) * 1000000 / spec.fps)));
      w.AddInfo(info.data(), info.size());
    }
  }
  if (!w.Close()) {
    *error = "cannot finish " + path;
    return false;
  }
  return true;
}

bool ParseInt(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

int RunAvi(int argc, char** argv) {
  const char* usage = FindCommand("avi")->usage.c_str();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  AviTreeSpec spec;
  spec.root = argv[1];
  AviClipSpec clip;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (key == "--no-audio") {
      spec.audio = false;
      continue;
    }
    if (key == "--alarm") {
      clip.alarm = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "recgen avi: %s needs a value\nusage: %s\n", key.c_str(), usage);
      return 2;
    }
    const char* value = argv[++i];
    bool ok = true;
    int hms = 0;
    if (key == "--date") {
      ok = std::sscanf(value, "%4d-%2d-%2d", &spec.year, &spec.month, &spec.day) == 3 && spec.year >= 1970 &&
           spec.year <= 2050 && spec.month >= 1 && spec.month <= 12 && spec.day >= 1 && spec.day <= 31;
    } else if (key == "--start") {
      ok = ParseInt(value, 0, 235959, hms) && hms % 100 < 60 && hms / 100 % 100 < 60;
      clip.hour = hms / 10000;
      clip.minute = hms / 100 % 100;
      clip.second = hms % 100;
    } else if (key == "--seconds") {
      ok = ParseInt(value, 1, 7200, clip.seconds);
    } else if (key == "--channels") {
      ok = ParseInt(value, 1, 16, spec.channels);
    } else if (key == "--fps") {
      ok = ParseInt(value, 1, 60, spec.fps);
    } else if (key == "--gop") {
      ok = ParseInt(value, 1, 600, spec.gop);
    } else if (key == "--index") {
      const std::string v = value;
      ok = v == "absolute" || v == "relative" || v == "none";
      spec.index = v == "relative" ? AviIndex::Relative : v == "none" ? AviIndex::None : AviIndex::Absolute;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "recgen avi: bad option %s %s\nusage: %s\n", key.c_str(), value, usage);
      return 2;
    }
  }
  spec.clips = {clip};
  std::string error;
  if (!WriteAviTree(spec, &error)) {
    std::fprintf(stderr, "recgen avi: %s\n", error.c_str());
    return 1;
  }
  std::printf("recgen avi: %d recordings in %s/%s\n", spec.channels, spec.root.c_str(),
              DayFolderName(spec.year, spec.month, spec.day).c_str());
  return 0;
}

// Two AVI days next to the .h264 days: one indexed, one without an index (as a recorder leaves
// a recording cut by power loss), each with a long clip and a short alarm clip on four channels.
int WriteAviDemo(const std::string& root) {
  AviTreeSpec spec;
  spec.root = root;
  spec.year = 2026;
  spec.month = 12;
  spec.clips = {AviClipSpec{8, 45, 0, 90, false}, AviClipSpec{16, 20, 10, 30, true}};
  spec.inputs = true;
  for (int day : {13, 14}) {
    spec.day = day;
    spec.index = day == 13 ? AviIndex::Absolute : AviIndex::None;
    spec.seed = uint32_t(day);
    std::string error;
    if (!WriteAviTree(spec, &error)) {
      std::fprintf(stderr, "recgen demo: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("recgen demo: AVI recordings in %s\n", root.c_str());
  return 0;
}

const bool kRegistered =
    RegisterCommand("avi",
                    "avi <folder> [--date YYYY-MM-DD --start HHMMSS --seconds N --channels N (1-16) "
                    "--fps F --gop G --index absolute|relative|none --no-audio --alarm]",
                    &RunAvi) &&
    RegisterDemoWriter("avi", &WriteAviDemo);

}  // namespace

bool WriteAviTree(const AviTreeSpec& spec, std::string* error) {
  namespace fs = std::filesystem;
  std::string ignored;
  if (!error) error = &ignored;
  if (spec.channels < 1 || spec.channels > 16 || spec.fps < 1) {
    *error = "bad channel count or frame rate";
    return false;
  }
  int longest = 0;
  for (const AviClipSpec& c : spec.clips) longest = std::max(longest, c.seconds);
  // Each channel's pictures are encoded once, in parallel, and reused for every clip.
  std::vector<std::vector<EncodedFrame>> pictures(size_t(spec.channels));
  std::vector<std::thread> workers;
  for (int ch = 0; ch < spec.channels; ++ch) {
    workers.emplace_back([&, ch] {
      EncoderConfig c;
      c.width = spec.width;
      c.height = spec.height;
      c.fps = spec.fps;
      c.gop = spec.gop;
      c.channel = ch + 1;
      pictures[size_t(ch)] = EncodeFrames(c, longest * spec.fps);
    });
  }
  for (auto& t : workers) t.join();
  for (const auto& p : pictures) {
    if (p.empty()) {
      *error = "H.264 encoding failed";
      return false;
    }
  }
  const fs::path dir = fs::path(spec.root) / DayFolderName(spec.year, spec.month, spec.day);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  for (const AviClipSpec& clip : spec.clips) {
    for (int ch = 0; ch < spec.channels; ++ch) {
      const std::string path =
          (dir / MakeAviRecordingName(clip.hour, clip.minute, clip.second, clip.alarm, ch)).string();
      if (!WriteChannel(path, spec, clip, ch, pictures[size_t(ch)], error)) return false;
    }
  }
  return true;
}

}  // namespace recgen
