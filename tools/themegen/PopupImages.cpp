// Images of the program's popups: Default/msg_tip.png (the message popup's icon, an "i" in a blue
// disc) and loading.gif (the loading popup's spinner, animated and looping, on the popup's grey).
// Qt writes no GIF, so the spinner is encoded here: 16 colours, LZW as GIF89a wants it.

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "ThemeGen.h"

namespace {

using namespace themegen;

constexpr int kIconSize = 36;
constexpr int kSpin = 32;  // spinner side
constexpr int kFrames = 12;
constexpr int kDots = 12;
constexpr int kColors = 16;
constexpr int kDelayCs = 8;  // per frame, hundredths of a second

QImage MessageIcon(const QColor& accent)
{
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(1, 1, kIconSize - 2, kIconSize - 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(kIconSize / 2.0 - 2.5, 7, 5, 5));
    p.drawRoundedRect(QRectF(kIconSize / 2.0 - 2.5, 14, 5, 15), 1.5, 1.5);
    return img;
}

// Variable-width LZW codes, packed least significant bit first.
class CodeWriter {
public:
    void Put(int code, int bits)
    {
        m_acc |= static_cast<uint32_t>(code) << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    std::vector<uint8_t> Finish()
    {
        if (m_bits > 0) m_out.push_back(static_cast<uint8_t>(m_acc & 0xFF));
        m_acc = 0;
        m_bits = 0;
        return m_out;
    }

private:
    std::vector<uint8_t> m_out;
    uint32_t m_acc = 0;
    int m_bits = 0;
};

std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    CodeWriter w;
    int codeSize = minCodeSize + 1;
    int maxCode = clear + 1;
    std::map<std::pair<int, int>, int> dict;
    w.Put(clear, codeSize);
    int cur = -1;
    for (uint8_t k : pixels) {
        if (cur < 0) {
            cur = k;
            continue;
        }
        auto it = dict.find({cur, k});
        if (it != dict.end()) {
            cur = it->second;
            continue;
        }
        w.Put(cur, codeSize);
        dict[{cur, k}] = ++maxCode;
        if (maxCode >= (1 << codeSize)) ++codeSize;
        if (maxCode == 4095) {
            w.Put(clear, codeSize);
            dict.clear();
            codeSize = minCodeSize + 1;
            maxCode = clear + 1;
        }
        cur = k;
    }
    if (cur >= 0) w.Put(cur, codeSize);
    w.Put(clear, codeSize);
    w.Put(clear + 1, minCodeSize + 1);
    return w.Finish();
}

void Put16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// One frame as palette indexes: dots on a circle, the head dark, the tail fading into the grey.
std::vector<uint8_t> SpinnerFrame(int frame)
{
    std::vector<uint8_t> px(kSpin * kSpin, 0);
    const double c = (kSpin - 1) / 2.0;
    const double ring = kSpin / 2.0 - 5.0;
    const double radius = 2.6;
    for (int y = 0; y < kSpin; ++y) {
        for (int x = 0; x < kSpin; ++x) {
            double t = 0;
            for (int d = 0; d < kDots; ++d) {
                const double a = 2 * M_PI * d / kDots - M_PI / 2;
                const double dx = x - (c + ring * std::cos(a));
                const double dy = y - (c + ring * std::sin(a));
                const double cover = std::clamp(radius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
                const int age = ((frame - d) % kDots + kDots) % kDots;  // 0 = the head
                const double strength = 1.0 - 0.75 * age / (kDots - 1);
                t = std::max(t, cover * strength);
            }
            px[static_cast<size_t>(y * kSpin + x)] = static_cast<uint8_t>(std::lround(t * (kColors - 1)));
        }
    }
    return px;
}

QByteArray SpinnerGif(const QColor& back, const QColor& dot)
{
    QByteArray gif("GIF89a");
    Put16(gif, kSpin);
    Put16(gif, kSpin);
    gif.append(static_cast<char>(0x80 | 0x30 | 0x03));  // global table of 16 colours
    gif.append('\0');                                   // background index
    gif.append('\0');                                   // aspect
    for (int i = 0; i < kColors; ++i) {
        const QColor c = Mix(back, dot, static_cast<double>(i) / (kColors - 1));
        gif.append(static_cast<char>(c.red()));
        gif.append(static_cast<char>(c.green()));
        gif.append(static_cast<char>(c.blue()));
    }
    // Loop for ever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    Put16(gif, 0);
    gif.append('\0');
    for (int f = 0; f < kFrames; ++f) {
        gif.append("\x21\xF9\x04", 3);
        gif.append(static_cast<char>(0x04));  // keep nothing of the previous frame: it is redrawn whole
        Put16(gif, kDelayCs);
        gif.append('\0');
        gif.append('\0');
        gif.append(static_cast<char>(0x2C));
        Put16(gif, 0);
        Put16(gif, 0);
        Put16(gif, kSpin);
        Put16(gif, kSpin);
        gif.append('\0');
        gif.append(static_cast<char>(4));  // LZW minimum code size for 16 colours
        const std::vector<uint8_t> data = Lzw(SpinnerFrame(f), 4);
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            gif.append(static_cast<char>(n));
            gif.append(reinterpret_cast<const char*>(data.data() + i), static_cast<int>(n));
        }
        gif.append('\0');
    }
    gif.append(static_cast<char>(0x3B));
    return gif;
}

bool SaveBytes(const QByteArray& bytes, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "themegen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool DrawPopupImages(const QString& out, const Colors& colors)
{
    (void)colors;  // the popups' own fixed colours: grey 230 behind the spinner, the icon's blue
    bool ok = Save(MessageIcon(QColor(40, 110, 190)), out + QStringLiteral("/Default/msg_tip.png"), "PNG");
    ok &= SaveBytes(SpinnerGif(QColor(230, 230, 230), QColor(40, 90, 160)), out + QStringLiteral("/loading.gif"));
    return ok;
}

}  // namespace

THEMEGEN_IMAGES("Popups", DrawPopupImages);
