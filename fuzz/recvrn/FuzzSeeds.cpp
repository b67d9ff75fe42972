// Small AVI recordings of each index kind, to seed the fuzz corpus.
#include <cstdio>
#include <string>
#include <vector>

#include <recgen/AviWriter.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: recvrn_fuzz_seeds <folder>\n");
        return 2;
    }
    // Each index kind is written twice, first without and then with "rec " lists, so n runs from
    // seed0.avi to seed5.avi.
    const recgen::AviIndex kinds[] = {recgen::AviIndex::Absolute, recgen::AviIndex::Relative, recgen::AviIndex::None};
    int n = 0;
    for (recgen::AviIndex index : kinds) {
        for (bool lists : {false, true}) {
            recgen::AviWriterConfig config;
            config.index = index;
            config.privateHeader = recgen::MakeAviPrivateHeader({"SN", "Driver", "Plate", "Co", "FW"});
            recgen::CAviWriter w;
            const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".avi";
            // A failed open or close ends the program with 1, and the seeds written before it stay
            // in the folder.
            if (!w.Open(path, config)) return 1;
            for (int i = 0; i < 6; ++i) {
                // Frames 0 and 3 carry 0x67 and are added as key frames; the others carry 0x41.
                std::vector<uint8_t> v = {0, 0, 0, 1, uint8_t(i % 3 == 0 ? 0x67 : 0x41), uint8_t(i), 1, 2, 3};
                if (lists) w.BeginList("rec ");
                // Odd frames drop their last byte, so video chunks alternate between 9 and 8
                // bytes.
                w.AddVideo(v.data(), v.size() - size_t(i & 1), i % 3 == 0);
                std::vector<uint8_t> a(16, uint8_t(i));
                w.AddAudio(a.data(), a.size());
                if (lists) w.EndList();
                recgen::AviInfoSample s;
                s.bGSensor = i & 1;
                const auto p = recgen::MakeAviInfoPayload(s);
                // Each info chunk is 3*i bytes shorter than the full payload, up to 15 bytes at i
                // = 5, so the payload must hold at least 15 bytes.
                w.AddInfo(p.data(), p.size() - size_t(i * 3));
            }
            if (!w.Close()) return 1;
        }
    }
    return 0;
}
