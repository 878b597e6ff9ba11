/*
 * Forwards each graphic load to the table last given to SetGraphicRequests and returns its answer.
 * Only a pointer is kept, so the table must outlive its use. With no table, or with a null entry
 * for the call, the load gives -1.
 */
#include "runtime/core/graphic_requests.h"

namespace runtime {
namespace {
// Not owned. It stays null until start-up installs a table, and SetGraphicRequests(nullptr) makes
// it null again.
const GraphicRequests* installed = nullptr;
}  // namespace

void SetGraphicRequests(const GraphicRequests* requests) { installed = requests; }

std::int32_t LoadSingleGraphic(const std::string& name, bool quiet) {
    if (installed == nullptr || installed->loadSingleGraphic == nullptr) return -1;
    return installed->loadSingleGraphic(name, quiet);
}

std::int32_t LoadCachedGraphic(const std::string& name) {
    if (installed == nullptr || installed->loadCachedGraphic == nullptr) return -1;
    return installed->loadCachedGraphic(name);
}

std::int32_t LoadDivGraphicRequest(std::int32_t columns, std::int32_t rows, std::vector<std::int32_t>* cells, bool quiet,
                                   const std::string& name) {
    if (installed == nullptr || installed->loadDivGraphic == nullptr) return -1;
    return installed->loadDivGraphic(columns, rows, cells, quiet, name);
}

}  // namespace runtime
