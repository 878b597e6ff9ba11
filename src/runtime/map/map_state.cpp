#include "runtime/map/map_state.h"

#include "runtime/core/global_objects.h"

namespace runtime {

Game_MapState GameMapState;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"GameMapState", GameMapState},
};
}  // namespace

}  // namespace runtime
