#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvane::runner::tests::Program;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

class X11 {
 public:
  X11() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~X11() { xcb_disconnect(connection_); }
  bool ok() const { return xcb_connection_has_error(connection_) == 0; }
  xcb_connection_t* get() const { return connection_; }

  xcb_atom_t Atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr), &free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  std::string Title(xcb_window_t window) const { return Text(window, "_NET_WM_NAME"); }

  std::string Text(xcb_window_t window, const char* property) const {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                               nullptr),
        &free);
    if (!reply) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
  }

  // The mapped top-level window with this title, if there is one.
  std::optional<xcb_window_t> FindMapped(const std::string& title) const {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr),
                                       &free);
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr),
          &free);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && Title(children[i]) == title) {
        return children[i];
      }
    }
    return std::nullopt;
  }

  // The window with this title once it is mapped, looked for every 5 ms for 30 s.
  std::optional<xcb_window_t> WaitForMapped(const std::string& title) const {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::optional<xcb_window_t> window = FindMapped(title);
    while (!window && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      window = FindMapped(title);
    }
    return window;
  }

  // The colour of one pixel as 0xRRGGBB, on a 24-bit screen.
  uint32_t PixelAt(xcb_window_t window, int16_t x, int16_t y) const {
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
                            nullptr),
        &free);
    if (!image || xcb_get_image_data_length(image.get()) < 4) return 0xFFFFFFFF;
    const uint8_t* bgrx = xcb_get_image_data(image.get());
    return (uint32_t{bgrx[2]} << 16) | (uint32_t{bgrx[1]} << 8) | bgrx[0];
  }

  void AskToClose(xcb_window_t window) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

 private:
  xcb_connection_t* connection_;
};

TEST(MainWindow, OpensTitledAtItsSizeAndExitsZeroWhenClosed) {
  X11 x11;
  ASSERT_TRUE(x11.ok()) << "needs a display";
  Program program;
  ASSERT_TRUE(program.started());

  const std::optional<xcb_window_t> window = x11.WaitForMapped("Orvane");
  ASSERT_TRUE(window) << "no mapped window titled Orvane";

  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x11.get(), xcb_get_geometry(x11.get(), *window), nullptr), &free);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 520);
  EXPECT_EQ(geometry->height, 800);

  Reply<xcb_get_property_reply_t> hints(
      xcb_get_property_reply(x11.get(),
                             xcb_get_property(x11.get(), 0, *window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                             nullptr),
      &free);
  ASSERT_TRUE(hints);
  ASSERT_GE(xcb_get_property_value_length(hints.get()), 7 * 4);
  const auto* size_hints = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
  EXPECT_EQ(size_hints[5], 460u) << "minimum width";
  EXPECT_EQ(size_hints[6], 620u) << "minimum height";

  EXPECT_THAT(x11.Text(*window, "_GTK_THEME_VARIANT"), ::testing::AnyOf("dark", "light"));
  // The application was loaded and painted its page in the dark page colour: a point of the left
  // margin, which no screen of the first page covers (the middle holds the sign-in buttons).
  uint32_t page = 0;
  for (int i = 0; i < 200 && page != 0x0D0D11u; ++i) {
    page = x11.PixelAt(*window, 20, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(page, 0x0D0D11u);

  x11.AskToClose(*window);
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0);
}

// How long a close may take to end the program. A sanitized build slows every allocation many times
// over: at a load of 50 on 16 cores its main thread was seen busy 3.5 s building the sign-in screen
// before it took a close, and its leak check at exit took up to 2.5 s more.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::seconds kCloseEndsWithin{30};
#else
constexpr std::chrono::seconds kCloseEndsWithin{10};
#endif

// What became of one close: when the window went (the close was taken) and when the program ended.
struct CloseOutcome {
  std::optional<std::chrono::milliseconds> window_gone;
  std::optional<std::chrono::milliseconds> ended;
  std::optional<int> code;
};

CloseOutcome CloseAndWatch(const X11& x11, xcb_window_t window, Program& program, std::chrono::seconds limit) {
  CloseOutcome outcome;
  const auto sent = Clock::now();
  const auto since = [sent] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent); };
  x11.AskToClose(window);
  while (!outcome.code && Clock::now() < sent + limit) {
    if (!outcome.window_gone) {
      Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(x11.get(), xcb_get_window_attributes(x11.get(), window), nullptr), &free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) outcome.window_gone = since();
    }
    outcome.code = program.WaitForExit(std::chrono::seconds(0));
    if (outcome.code) {
      outcome.ended = since();
      if (!outcome.window_gone) outcome.window_gone = outcome.ended;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return outcome;
}

// The window is closed at moments spread over its first seconds: while the sign-in screen is being
// built, while it asks the unreachable service, and once it waits for the user. Each close ends
// the program. A failure tells a close that was never taken (the window still shows) from an exit
// that did not finish, with the times of both.
TEST(MainWindow, EveryCloseAfterTheWindowShowsEndsTheProgram) {
  X11 x11;
  ASSERT_TRUE(x11.ok()) << "needs a display";
  constexpr std::array<int, 20> kDelaysMs{0,   10,  30,  60,  100, 150, 220, 300,  400,  550,
                                          700, 900, 1200, 1500, 1900, 2400, 3000, 3600, 4300, 5000};
  for (const int delay : kDelaysMs) {
    SCOPED_TRACE("closed " + std::to_string(delay) + " ms after the window showed");
    Program program;
    ASSERT_TRUE(program.started());
    const std::optional<xcb_window_t> window = x11.WaitForMapped("Orvane");
    ASSERT_TRUE(window) << "no mapped window titled Orvane";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const CloseOutcome outcome = CloseAndWatch(x11, *window, program, kCloseEndsWithin);
    if (outcome.code) {
      std::printf("closed at +%d ms: the window went after %lld ms, the program ended after %lld ms\n", delay,
                  static_cast<long long>(outcome.window_gone->count()), static_cast<long long>(outcome.ended->count()));
      EXPECT_EQ(*outcome.code, 0);
    } else if (outcome.window_gone) {
      ADD_FAILURE() << "the close was taken (the window went after " << outcome.window_gone->count()
                    << " ms) but the program was still running " << kCloseEndsWithin.count() << " s after the close; "
                    << (program.WaitForExit(std::chrono::seconds(10)) ? "it ended within 10 s more"
                                                                      : "still running 10 s more");
    } else {
      // A lost request, or a program that cannot quit at all.
      x11.AskToClose(*window);
      ADD_FAILURE() << "the window still showed " << kCloseEndsWithin.count()
                    << " s after the close: it was never taken; after a second close: "
                    << (program.WaitForExit(std::chrono::seconds(10)) ? "ended" : "still running");
    }
  }
}

TEST(MainWindow, ClosingItEndsTheProgramWhileAnotherWindowIsShown) {
  X11 x11;
  ASSERT_TRUE(x11.ok()) << "needs a display";
  // The program and its plugin, with an application that shows a second window of its own.
  char folder_template[] = "/tmp/orvane-runner-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder(folder_template);
  const std::filesystem::path program(std::getenv("ORVANE_PROGRAM"));
  std::filesystem::create_directories(folder / "data");
  std::filesystem::copy_file(program, folder / "Orvane");
  std::filesystem::copy_file(program.parent_path() / "liborvane_capture_plugin.so", folder / "liborvane_capture_plugin.so");
  std::filesystem::copy_file(std::getenv("ORVANE_SECOND_WINDOW_APPLICATION"), folder / "data" / "libapp.so");
  {
    Program copy({}, (folder / "Orvane").string());
    ASSERT_TRUE(copy.started());
    const std::optional<xcb_window_t> window = x11.WaitForMapped("Orvane");
    ASSERT_TRUE(window) << "no mapped window titled Orvane";
    ASSERT_TRUE(x11.WaitForMapped("Orvane outil")) << "the application's second window never showed";
    x11.AskToClose(*window);
    EXPECT_EQ(copy.WaitForExit(std::chrono::seconds(10)), 0);
  }
  std::filesystem::remove_all(folder);
}

TEST(MainWindow, ExitsOneWhenTheApplicationIsMissing) {
  // The program and its plugin, without the data folder beside them.
  char folder_template[] = "/tmp/orvane-runner-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder(folder_template);
  const std::filesystem::path program(std::getenv("ORVANE_PROGRAM"));
  std::filesystem::copy_file(program, folder / "Orvane");
  std::filesystem::copy_file(program.parent_path() / "liborvane_capture_plugin.so", folder / "liborvane_capture_plugin.so");

  Program copy({}, (folder / "Orvane").string());
  ASSERT_TRUE(copy.started());
  EXPECT_EQ(copy.WaitForExit(std::chrono::seconds(30)), 1);
  std::filesystem::remove_all(folder);
}

TEST(MainWindow, ExitsOneAtOnceWithoutADisplay) {
  Program program({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 1);
}

TEST(MainWindow, ASecondCopyStartsNormally) {
  X11 x11;
  ASSERT_TRUE(x11.ok());
  Program first;
  Program second;
  int mapped = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && mapped < 2) {
    mapped = 0;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11.get())).data->root;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x11.get(), xcb_query_tree(x11.get(), root), nullptr), &free);
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
      const xcb_window_t child = xcb_query_tree_children(tree.get())[i];
      Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(x11.get(), xcb_get_window_attributes(x11.get(), child), nullptr), &free);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && x11.Title(child) == "Orvane") ++mapped;
    }
    if (mapped < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(mapped, 2);
}

}  // namespace
