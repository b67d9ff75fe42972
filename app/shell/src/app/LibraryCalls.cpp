// The start and end calls of the three outside libraries, as one table tests may replace.
#include <atomic>

#include "GpsDataExport.h"
#include "KorvaneApp.h"
#include "corda.h"
#include "vexor/AvPlayApi.h"

namespace {

int ExportInit() { return GpsDataExport_Initialize(); }
int ExportEnd() { return GpsDataExport_UnInitialize(); }
int EngineInit() { return AVPLAY_Initialize(); }
int EngineEnd() { return AVPLAY_UnInitialize(); }
int EnginePlugins() { return VEXOR_GetPluginCount(); }
int MapInit() { return MAP_Initialize(); }
int MapEnd() { return MAP_UnInitialize(); }

// The real library entry points, in the field order of KorvaneLibraryCalls; the table lives for
// the whole program, so a pointer to it stays valid.
const KorvaneLibraryCalls kReal = {ExportInit, ExportEnd, EngineInit, EngineEnd, EnginePlugins, MapInit, MapEnd};
std::atomic<const KorvaneLibraryCalls*> g_calls{&kReal};

}  // namespace

const KorvaneLibraryCalls& DefaultKorvaneLibraryCalls() { return kReal; }

const KorvaneLibraryCalls* SetKorvaneLibraryCalls(const KorvaneLibraryCalls* pCalls)
{
    // A null pointer puts the real table back, and the previous table is returned so a test can
    // restore it.
    return g_calls.exchange(pCalls != nullptr ? pCalls : &kReal);
}

// Reads whichever table is current at the call; a reference kept across a swap still names the old
// table.
const KorvaneLibraryCalls& KorvaneLibraries() { return *g_calls.load(); }
