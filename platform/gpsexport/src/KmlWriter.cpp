// KML 2.2 document of the track: the valid fixes as one line, and placemarks at its start
// and end. The line is streamed; it is opened at the second fix because a line needs two
// points, and a single fix gives only the two placemarks.
#include <optional>

#include <win/text.h>

#include "OutputWriter.h"

namespace gpsexport {
namespace {

// XML text must be UTF-8: a name in another encoding keeps its ASCII characters only.
std::string XmlText(const std::string& text)
{
    std::string s = text;
    if (!winbase::IsValidUtf8(s))
        for (char& c : s)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return winbase::XmlEscape(s);
}

struct Fix {
    double lon, lat;
    WallTime when;
};

std::string Coordinates(const Fix& f) { return Fixed(f.lon, 6) + ',' + Fixed(f.lat, 6) + ",0"; }

class KmlWriter : public OutputWriter {
public:
    void Begin(std::FILE* f, const std::string& title) override
    {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n",
                   f);
        std::fputs(("<name>" + XmlText(title) + "</name>\n").c_str(), f);
    }

    void Add(std::FILE* f, const BFrameData& frame, const WallTime& when) override
    {
        if (!frame.bGps || !frame.gps.bValid) return;
        const Fix fix{frame.gps.dLongitude, frame.gps.dLatitude, when};
        if (!m_first) {
            m_first = fix;
        } else {
            if (!m_lineOpen) {
                std::fputs("<Placemark>\n<name>Track</name>\n<LineString>\n<tessellate>1</tessellate>\n<coordinates>\n",
                           f);
                std::fputs((Coordinates(*m_first) + '\n').c_str(), f);
                m_lineOpen = true;
            }
            std::fputs((Coordinates(fix) + '\n').c_str(), f);
        }
        m_last = fix;
    }

    void Finish(std::FILE* f) override
    {
        if (m_lineOpen) std::fputs("</coordinates>\n</LineString>\n</Placemark>\n", f);
        if (m_first) Point(f, "Start", *m_first);
        if (m_last) Point(f, "End", *m_last);
        std::fputs("</Document>\n</kml>\n", f);
    }

private:
    static void Point(std::FILE* f, const char* name, const Fix& fix)
    {
        std::string s = "<Placemark>\n<name>";
        s += name;
        s += "</name>\n<TimeStamp><when>" + FormatIso(fix.when) + "</when></TimeStamp>\n";
        s += "<Point><coordinates>" + Coordinates(fix) + "</coordinates></Point>\n</Placemark>\n";
        std::fputs(s.c_str(), f);
    }

    std::optional<Fix> m_first, m_last;
    bool m_lineOpen = false;
};

}  // namespace

std::unique_ptr<OutputWriter> MakeKmlWriter() { return std::make_unique<KmlWriter>(); }

}  // namespace gpsexport
