#!/usr/bin/python3
"""Parses a KML file with a real XML parser and prints what the export test checks:
the document name, every coordinate of the track line and each point placemark."""
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.opengis.net/kml/2.2}"


def main():
    root = ET.parse(sys.argv[1]).getroot()
    if root.tag != NS + "kml":
        print("ERROR root is %s" % root.tag)
        return 1
    doc = root.find(NS + "Document")
    if doc is None:
        print("ERROR no Document")
        return 1
    print("NAME\t%s" % (doc.findtext(NS + "name") or ""))
    for pm in doc.findall(NS + "Placemark"):
        name = pm.findtext(NS + "name") or ""
        line = pm.find(NS + "LineString")
        if line is not None:
            for triple in (line.findtext(NS + "coordinates") or "").split():
                lon, lat, alt = triple.split(",")
                print("LINE\t%s\t%s\t%s" % (lon, lat, alt))
        point = pm.find(NS + "Point")
        if point is not None:
            lon, lat, alt = point.findtext(NS + "coordinates").strip().split(",")
            when = pm.findtext(NS + "TimeStamp/" + NS + "when") or ""
            print("POINT\t%s\t%s\t%s\t%s" % (name, lon, lat, when))
    return 0


if __name__ == "__main__":
    sys.exit(main())
