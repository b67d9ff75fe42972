// The searcher factory of the fake recorder family (what each real plug-in defines).
#include "FakeRecorder.h"
#include "RecExport.h"

CRecSearch* CreateRecSearch()
{
    ++g_nFakeSearchesCreated;
    return new CFakeSearch;
}
