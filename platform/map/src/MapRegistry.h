// The maps and tracks behind the handles of the MAP_ calls. UI thread only.
#pragma once

namespace corda {

class MapView;

MapView* FindMapView(int map);      // nullptr for unknown or freed maps
MapView* FindTrackView(int track);  // the map that holds a track, nullptr when there is none

}  // namespace corda
