/*
 * Holds the shared pieces that the demo's feature scenes build on: single event commands, one-page
 * map events with a route and an optional message, the chain that runs every feature's scene
 * adder, and the renumbering of common events by id. DemoEvent reads TallFigures for each page it
 * makes, so the flag must be set before any event is built.
 */
#include "feature_scenes.h"

#include <algorithm>
#include <utility>

namespace demo_game {

bool TallFigures = false;

writers::EventCommand Command(std::vector<std::int32_t> arguments, std::uint8_t indent,
                              std::vector<std::string> texts) {
    writers::EventCommand c;
    c.arguments = std::move(arguments);
    c.indent = indent;
    c.texts = std::move(texts);
    return c;
}

writers::MapEvent DemoEvent(int id, int x, int y, const std::string& graphic, std::uint8_t trigger,
                            std::uint8_t moveType, std::vector<writers::MoveCommand> route,
                            const std::string& message) {
    writers::MapEvent e;
    e.id = id;
    e.name = "イベント" + std::to_string(id);
    e.x = x;
    e.y = y;
    writers::EventPage page;
    page.graphicName = graphic;
    page.startTrigger = trigger;
    // Frequency 1: a step every 20 frames or so; walking animation on;
    // a route repeats.
    page.route.settings[0] = moveType;
    page.route.settings[3] = 1;
    // Under TallFigures, 0x20 is or'ed into the 2 here, which matches the header's tall two-row
    // body.
    page.route.settings[4] = TallFigures ? 2 | 0x20 : 2;
    page.route.settings[5] = 1;
    page.route.commands = std::move(route);
    writers::EventCommand text;
    text.arguments = {101};
    text.texts = {message};
    // With an empty message only the closing blank command remains, so main's --list-scenes counts
    // the page as a scene only if it has a graphic.
    if (!message.empty()) page.commands.push_back(text);
    page.commands.push_back(writers::EventCommand());
    e.pages = {page};
    return e;
}

bool AddFeatureScenes(Scenes& scenes) {
    // The && chain stops at the first adder that fails, so no later feature adds events or writes
    // files.
    return AddRunScenes(scenes) && AddInputScenes(scenes) && AddTransferScenes(scenes) && AddDebugScenes(scenes) &&
           AddPictureEffectScenes(scenes) && AddPictureShowScenes(scenes) && AddStringScenes(scenes) &&
           AddSaveScenes(scenes) && AddMapEffectScenes(scenes) && AddCommonCallScenes(scenes) &&
           AddFogScenes(scenes) && AddMovieScenes(scenes) &&
           AddDownloadScenes(scenes) && AddShowcaseScenes(scenes);
}

void NumberCommonEvents(std::vector<writers::CommonEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const writers::CommonEvent& a, const writers::CommonEvent& b) { return a.id < b.id; });
    std::vector<writers::CommonEvent> numbered;
    for (writers::CommonEvent& e : events) {
        // Gaps become blank events named by their id: ids 0 and 3 give 0, blank 1, blank 2, 3.
        while (static_cast<std::int32_t>(numbered.size()) < e.id) {
            writers::CommonEvent blank;
            blank.id = static_cast<std::int32_t>(numbered.size());
            blank.name = "共通" + std::to_string(blank.id);
            numbered.push_back(blank);
        }
        // Any id below the current count, a duplicate or a negative one, is dropped; the stable
        // sort keeps the first of equal ids.
        if (static_cast<std::int32_t>(numbered.size()) == e.id) numbered.push_back(std::move(e));
    }
    events = std::move(numbered);
}

}  // namespace demo_game
