#include "vudav/graphics/graph_settings.h"

namespace VuDav {

namespace {

struct GraphCreateSettings {
    int KeepUnlessTerminating;
} g_settings{};

}  // namespace

int GetCurrentGraphSetupParam(GRAPH_SETUP_PARAM* setup) {
    if (!setup) return -1;
    InitGraphSetupParam(setup, 0, 0, 1);
    setup->KeepUnlessTerminating = g_settings.KeepUnlessTerminating;
    return 0;
}

int SetNewGraphDeletableFlag(int flag) {
    g_settings.KeepUnlessTerminating = flag == 0 ? 1 : 0;
    return 0;
}

int GetNewGraphDeletableFlag() { return g_settings.KeepUnlessTerminating == 0 ? 1 : 0; }

}  // namespace VuDav
