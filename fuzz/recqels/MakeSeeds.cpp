// Writes seed inputs for the .h264 reader's fuzz targets from small generated recordings: their
// packet regions (recqels_fuzz puts its own header in front) to the first folder, and the
// recordings with the hole between header and packets left out (recqels_file_fuzz) to the second.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "recgen/QelsWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <packet seed folder> <file seed folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string fileDir = argv[2];
    struct Seed {
        const char* name;
        int gop;
        double seconds;
        recgen::AudioKind audio;
        int digits;
    } seeds[] = {
        {"short", 5, 0.4, recgen::AudioKind::Pcm, 4},
        {"alaw", 3, 0.6, recgen::AudioKind::ALaw, 6},
        {"noaudio", 10, 0.8, recgen::AudioKind::None, 5},
    };
    for (const auto& s : seeds) {
        recgen::QelsRecordingPlan plan;
        plan.path = dir + "/" + s.name + ".h264";
        plan.video.width = 32;
        plan.video.height = 32;
        plan.video.gop = s.gop;
        plan.seconds = s.seconds;
        plan.audio = s.audio;
        plan.audioSamplesPerPacket = 80;
        plan.fracDigits = s.digits;
        const auto r = recgen::WriteQelsRecording(plan);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            return 1;
        }
        std::ifstream in(plan.path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir + "/" + s.name + ".seed", std::ios::binary)
            .write(bytes.data() + recgen::kQelsDataStart,
                   static_cast<std::streamsize>(bytes.size() - recgen::kQelsDataStart));
        std::ofstream file(fileDir + "/" + s.name + ".seed", std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(recgen::kQelsHeaderSize));
        file.write(bytes.data() + recgen::kQelsDataStart,
                   static_cast<std::streamsize>(bytes.size() - recgen::kQelsDataStart));
        std::remove(plan.path.c_str());
    }
    return 0;
}
