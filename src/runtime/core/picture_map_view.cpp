/*
 * Defines the one shared map view record and pairs it with the name PictureMap for the global
 * objects.
 */
#include "runtime/core/picture_map_view.h"

#include "runtime/core/global_objects.h"

namespace runtime {

PictureMapView PictureMap;

namespace {
const GlobalObjectRegistration kRegistered[] = {
    {"PictureMap", PictureMap},
};
}  // namespace

}  // namespace runtime
