// The balloon of a vehicle marker is shown as text. Its source text may carry the few markup pieces
// the program itself writes (line breaks, bold captions, entities); everything else, including any
// tag or entity that came from a recording, stays literal text. Nothing is ever handed to a rich-text
// or web renderer.
#pragma once

#include <string>
#include <vector>

namespace corda {

struct BalloonRun {
    std::wstring text;
    bool bold = false;
    bool operator==(const BalloonRun&) const = default;
};

using BalloonLine = std::vector<BalloonRun>;

struct BalloonDoc {
    std::vector<BalloonLine> lines;  // no trailing empty lines
    bool empty() const { return lines.empty(); }
    std::wstring PlainText() const;  // lines joined with '\n', for tests and accessibility
};

BalloonDoc ParseBalloon(const std::wstring& source);

}  // namespace corda
