/*
 * Checks the endpoint descriptions, the USB port walk, the source list with its order and reasons,
 * the channel map, and the filter of device events, without a sound server. FakeSysfs builds a
 * small USB tree in the temp directory, so the walk runs on real directories and links. Small
 * builders such as Alsa and Source make the input, and the parameterized suites run one body over
 * tables of named cases, where a new device, order or event sequence is added as a row. The
 * expected texts are exact, so rewording a label means changing them here too.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include <orvane_capture/native/audio/audio_device_watcher.h>
#include <orvane_capture/native/audio/audio_endpoint_description.h>
#include <orvane_capture/native/audio/audio_source_list.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The directory of the root hub; its name "usb1" is what keeps a device directly below it from
// counting as behind a hub.
constexpr const char* kUsbBus = "/devices/pci0000:00/0000:00:14.0/usb1";
// Device 1-1.2 sits on port 2 of hub 1-1; the path goes on through its interface to the card,
// where the walk starts.
const std::string kBehindHub = std::string(kUsbBus) + "/1-1/1-1.2/1-1.2:1.0/sound/card1";
const std::string kOnTypeCPort = std::string(kUsbBus) + "/1-2/1-2:1.0/sound/card2";
const std::string kHubWithoutPort = std::string(kUsbBus) + "/1-1/1-1.3/1-1.3:1.0/sound/card3";

// A sysfs tree as the kernel lays it out: a root hub with a Type-C port 2 and an external hub on
// port 1; a microphone on port 2 of that hub, one the hub does not describe, one on the Type-C port.
class FakeSysfs {
 public:
  // The process id keeps test processes that run at the same time apart, but two instances in one
  // process share the directory and must not live together. remove_all clears what an earlier run
  // may have left.
  FakeSysfs() : root_(fs::temp_directory_path() / ("orvane-sysfs-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    const std::string bus = kUsbBus;
    UsbDevice(bus, "09");
    UsbInterface(bus + "/1-0:1.0");
    fs::create_directories(Path(bus + "/1-0:1.0/usb1-port1"));
    fs::create_directories(Path(bus + "/1-0:1.0/usb1-port2"));
    fs::create_directories(Path("/devices/platform/typec/port0"));
    // This link alone makes a port read as Type-C. The ports without one, such as 1-1-port2, give
    // USB-A.
    fs::create_directory_symlink(Path("/devices/platform/typec/port0"), Path(bus + "/1-0:1.0/usb1-port2/connector"));
    // The link target is relative to the device's own directory: from usb1/1-1 it leads to
    // usb1/1-0:1.0/usb1-port1.
    UsbDevice(bus + "/1-1", "09", "../1-0:1.0/usb1-port1");
    UsbInterface(bus + "/1-1/1-1:1.0");
    fs::create_directories(Path(bus + "/1-1/1-1:1.0/1-1-port2"));
    UsbDevice(bus + "/1-1/1-1.2", "00", "../1-1:1.0/1-1-port2");
    UsbInterface(bus + "/1-1/1-1.2/1-1.2:1.0");
    // No port link here: the hub is still found, but the connector stays unknown.
    UsbDevice(bus + "/1-1/1-1.3", "00");
    UsbInterface(bus + "/1-1/1-1.3/1-1.3:1.0");
    UsbDevice(bus + "/1-2", "00", "../1-0:1.0/usb1-port2");
    UsbInterface(bus + "/1-2/1-2:1.0");
    // The card directories must exist, since ProbeUsbPort gives up at once when its start is not a
    // directory.
    for (const std::string& card : {kBehindHub, kOnTypeCPort, kHubWithoutPort}) fs::create_directories(Path(card));
  }
  ~FakeSysfs() { fs::remove_all(root_); }

  std::string root() const { return root_.string(); }

 private:
  // Device paths start with a slash, and joining them as they are would replace the root.
  fs::path Path(const std::string& devpath) const { return root_ / fs::path(devpath).relative_path(); }
  void Write(const std::string& devpath, const char* file, const std::string& text) const {
    std::ofstream(Path(devpath) / file) << text;
  }
  // DEVTYPE is put on the second line, so reading it takes a search through the file. `port` is a
  // link target, and null makes no link.
  void UsbDevice(const std::string& devpath, const char* device_class, const char* port = nullptr) const {
    fs::create_directories(Path(devpath));
    Write(devpath, "uevent", "MAJOR=189\nDEVTYPE=usb_device\nDRIVER=usb\n");
    Write(devpath, "bDeviceClass", std::string(device_class) + "\n");
    if (port) fs::create_directory_symlink(port, Path(devpath) / "port");
  }
  // An interface has no bDeviceClass here; it marks that the walk has reached USB without being
  // taken for a hub.
  void UsbInterface(const std::string& devpath) const {
    fs::create_directories(Path(devpath));
    Write(devpath, "uevent", "DEVTYPE=usb_interface\nINTERFACE=1/1/0\n");
  }

  fs::path root_;
};

PortFacts Port(const char* name, pa_device_port_type_t type, pa_port_available_t available) {
  return PortFacts{name, type, available};
}

// The first port becomes the active one, so the order of `ports` matters in a case with two.
EndpointFacts Facts(std::map<std::string, std::string> properties, std::vector<PortFacts> ports, uint32_t rate,
                    uint32_t channels) {
  EndpointFacts facts;
  facts.properties = std::move(properties);
  facts.ports = std::move(ports);
  if (!facts.ports.empty()) facts.activePort = facts.ports.front().name;
  facts.sampleRate = rate;
  facts.channels = channels;
  return facts;
}

EndpointFacts Alsa(const char* bus, PortFacts port, uint32_t rate = 48000, uint32_t channels = 2,
                   const std::string& sysfs_path = {}) {
  std::map<std::string, std::string> properties{{"device.api", "alsa"}, {"device.bus", bus}, {"device.class", "sound"}};
  if (!sysfs_path.empty()) properties["sysfs.path"] = sysfs_path;
  return Facts(std::move(properties), {std::move(port)}, rate, channels);
}

struct DeviceCase {
  const char* name;
  EndpointFacts facts;
  const char* transport;
  const char* connector;
  const char* label;
  const char* format;
};
// Lets a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class TypicalDevices : public ::testing::TestWithParam<DeviceCase> {
 protected:
  // One tree serves all the cases. They are built before it exists, which works because they hold
  // server paths and the root is added in the test body.
  static void SetUpTestSuite() { sysfs_ = std::make_unique<FakeSysfs>(); }
  static void TearDownTestSuite() { sysfs_.reset(); }
  static inline std::unique_ptr<FakeSysfs> sysfs_;
};

TEST_P(TypicalDevices, AreDescribed) {
  const DeviceCase& c = GetParam();
  const EndpointDescription d = DescribeEndpoint(c.facts, sysfs_->root());
  EXPECT_EQ(d.transport, c.transport);
  EXPECT_EQ(d.connector, c.connector);
  EXPECT_EQ(d.connectionLabel, c.label);
  EXPECT_EQ(d.formatLabel, c.format);
}

const auto kMic = PA_DEVICE_PORT_TYPE_MIC;
const auto kUnknown = PA_PORT_AVAILABLE_UNKNOWN;
const auto kYes = PA_PORT_AVAILABLE_YES;

// Rows worth knowing when a rule changes: DigitalInput gets a label without a connector, so its
// connector is ""; UsbWithoutSysfs ignores its microphone port name because the port senses no
// plug; BluetoothHandsFree has a port too, but jacks are read for ALSA only. RearJack shows the
// rounding, 44100 to 44 kHz, and in FilterSource 22050 + 500 = 22550 gives 22 kHz.
// UsbSysfsPathOutsideTheTree keeps the plain "USB" because a path with ".." is refused whole.
INSTANTIATE_TEST_SUITE_P(
    Audio, TypicalDevices,
    ::testing::Values(
        DeviceCase{"BuiltInArray", Alsa("pci", Port("analog-input-internal-mic", kMic, kUnknown)), "integrated",
                   "internal", "Intégré à la machine", "48 kHz · stéréo"},
        DeviceCase{"FrontJack", Alsa("pci", Port("analog-input-front-mic", kMic, kYes)), "jack", "jack-3.5",
                   "Jack 3,5 mm, façade", "48 kHz · stéréo"},
        DeviceCase{"RearJack", Alsa("pci", Port("analog-input-rear-mic", kMic, kYes), 44100), "jack", "jack-3.5",
                   "Jack 3,5 mm, panneau arrière", "44 kHz · stéréo"},
        DeviceCase{"HeadsetCombo", Alsa("pci", Port("analog-input-headset-mic", PA_DEVICE_PORT_TYPE_HEADSET, kYes)),
                   "jack", "combo", "Prise combinée", "48 kHz · stéréo"},
        DeviceCase{"HdmiInput", Alsa("pci", Port("hdmi-input-0", PA_DEVICE_PORT_TYPE_HDMI, kYes)), "hdmi", "hdmi",
                   "HDMI", "48 kHz · stéréo"},
        DeviceCase{"DigitalInput", Alsa("pci", Port("iec958-stereo-input", PA_DEVICE_PORT_TYPE_SPDIF, kUnknown)),
                   "jack", "", "Entrée numérique", "48 kHz · stéréo"},
        DeviceCase{"OnboardWithoutPort", Facts({{"device.api", "alsa"}, {"device.bus", "pci"}}, {}, 48000, 2),
                   "integrated", "", "Intégré à la machine", "48 kHz · stéréo"},
        DeviceCase{"UsbThroughHub", Alsa("usb", Port("analog-input-mic", kMic, kUnknown), 48000, 1, kBehindHub), "usb",
                   "usb-a", "USB-A, via un hub", "48 kHz · mono"},
        DeviceCase{"UsbOnTypeCPort", Alsa("usb", Port("analog-input-mic", kMic, kUnknown), 48000, 1, kOnTypeCPort),
                   "usb", "usb-c", "USB-C", "48 kHz · mono"},
        DeviceCase{"UsbPortNotDescribed",
                   Alsa("usb", Port("analog-input-mic", kMic, kUnknown), 44100, 2, kHubWithoutPort), "usb", "",
                   "USB, via un hub", "44 kHz · stéréo"},
        DeviceCase{"UsbWithoutSysfs", Alsa("usb", Port("analog-input-mic", kMic, kUnknown)), "usb", "", "USB",
                   "48 kHz · stéréo"},
        DeviceCase{"UsbSysfsPathOutsideTheTree",
                   Alsa("usb", Port("analog-input-mic", kMic, kUnknown), 48000, 2,
                        std::string(kUsbBus) + "/../../../../etc"),
                   "usb", "", "USB", "48 kHz · stéréo"},
        DeviceCase{"BluetoothHandsFree",
                   Facts({{"device.api", "bluez"}, {"device.bus", "bluetooth"}, {"device.form_factor", "headset"}},
                         {Port("headset-input", PA_DEVICE_PORT_TYPE_HEADSET, kYes)}, 16000, 1),
                   "bluetooth", "", "Bluetooth", "16 kHz · mono (qualité mains-libres)"},
        DeviceCase{"BluetoothWideBand", Facts({{"device.api", "bluez5"}, {"device.bus", "bluetooth"}}, {}, 48000, 1),
                   "bluetooth", "", "Bluetooth", "48 kHz · mono"},
        DeviceCase{"SixChannelVirtual", Facts({{"device.class", "abstract"}}, {}, 48000, 6), "virtual", "",
                   "Périphérique virtuel", "48 kHz · 6 canaux"},
        DeviceCase{"FilterSource", Facts({{"device.class", "filter"}}, {}, 22050, 2), "virtual", "",
                   "Périphérique virtuel", "22 kHz · stéréo"},
        DeviceCase{"NothingKnown", Facts({}, {}, 0, 0), "unknown", "", "", ""}));

TEST(UsbProbe, TakesTheServersSysPathFormAndRefusesEscapes) {
  FakeSysfs sysfs;
  // The first four characters are cut, so "/sys/devices/..." becomes "/devices/...". Device 1-2
  // hangs directly on usb1, hence not behind a hub.
  const UsbPortInfo direct = ProbeUsbPort(sysfs.root(), "/sys" + kOnTypeCPort);
  EXPECT_TRUE(direct.found && direct.portKnown && direct.typeC);
  EXPECT_FALSE(direct.behindHub);
  // The four ".." lead from card2 back to usb1, so the path would end at the real device 1-1.2
  // inside the tree. It must be refused all the same.
  const UsbPortInfo escape = ProbeUsbPort(sysfs.root(), kOnTypeCPort + "/../../../../1-1/1-1.2");
  EXPECT_FALSE(escape.found || escape.portKnown);
  EXPECT_FALSE(ProbeUsbPort(sysfs.root(), "/devices/missing").found);
  EXPECT_FALSE(ProbeUsbPort(sysfs.root(), "").found);
}

SourceRecord Source(const char* name, const char* description, EndpointFacts facts, bool monitor = false) {
  return SourceRecord{name, description, monitor, std::move(facts)};
}

TEST(AudioSourceList, PutsTheSystemSoundFirstAndGivesReasons) {
  AudioDeviceSnapshot devices;
  devices.hasDefaultSink = true;
  devices.defaultSinkDescription = "Haut-parleurs";
  devices.defaultSourceName = "usb.mic";
  // The default source comes last here and a virtual one before the jacks, so the expected order
  // arises only by sorting. front.mic has an active port that says NO and a second that is
  // unknown, which gives the reason naming the jack; the three with a single NO port get the
  // reason for their transport.
  devices.sources = {
      Source("sink.monitor", "Monitor of Haut-parleurs", Facts({{"device.class", "monitor"}}, {}, 48000, 2), true),
      Source("virtual.mic", "Micro virtuel", Facts({{"device.class", "abstract"}}, {}, 48000, 2)),
      Source("front.mic", "Micro avant",
             Facts({{"device.api", "alsa"}, {"device.bus", "pci"}},
                   {Port("analog-input-front-mic", kMic, PA_PORT_AVAILABLE_NO),
                    Port("analog-input-internal-mic", kMic, kUnknown)},
                   48000, 2)),
      Source("rear.jack", "Entrée arrière",
             Facts({{"device.api", "alsa"}, {"device.bus", "pci"}},
                   {Port("analog-input-rear-mic", kMic, PA_PORT_AVAILABLE_NO)}, 48000, 2)),
      Source("usb.gone", "Micro USB", Facts({{"device.api", "alsa"}, {"device.bus", "usb"}},
                                            {Port("analog-input-mic", kMic, PA_PORT_AVAILABLE_NO)}, 48000, 1)),
      Source("bt.gone", "Casque", Facts({{"device.api", "bluez"}, {"device.bus", "bluetooth"}},
                                        {Port("headset-input", PA_DEVICE_PORT_TYPE_HEADSET, PA_PORT_AVAILABLE_NO)},
                                        16000, 1)),
      Source("usb.mic", "", Alsa("usb", Port("analog-input-mic", kMic, kUnknown), 48000, 1)),
  };
  // No source here has a sysfs path, so the root is never walked.
  const std::vector<AudioSource> list = BuildAudioSourceList(devices, "/nonexistent");

  struct Expected {
    const char* id;
    const char* name;
    bool available;
    bool isDefault;
    const char* reason;
  };
  // Seven records minus the monitor plus the system entry make seven rows. usb.mic leads as the
  // default, virtual.mic is the other available one, and the four unavailable ones keep the
  // server's order. usb.mic has no description and takes the name "Entrée".
  const Expected expected[] = {
      {"system-audio", "Son du système (Haut-parleurs)", true, false, ""},
      {"usb.mic", "Entrée", true, true, ""},
      {"virtual.mic", "Micro virtuel", true, false, ""},
      {"front.mic", "Micro avant", false, false, "rien n'est branché dans la prise (Jack 3,5 mm, façade)"},
      {"rear.jack", "Entrée arrière", false, false, "rien n'est branché sur cette prise"},
      {"usb.gone", "Micro USB", false, false, "l'appareil n'est plus branché"},
      {"bt.gone", "Casque", false, false, "l'appareil Bluetooth n'est pas connecté"},
  };
  // ASSERT, since the loop indexes `expected` by the list's size and could run past its end.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(list[i].id, expected[i].id);
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_EQ(list[i].isAvailable, expected[i].available);
    EXPECT_EQ(list[i].isDefault, expected[i].isDefault);
    EXPECT_EQ(list[i].unavailableReason, expected[i].reason);
    EXPECT_EQ(list[i].isSystemAudio, i == 0);
  }
  EXPECT_EQ(list[0].transport, "system");
  EXPECT_EQ(list[0].connectionLabel, "Ce que jouent les haut-parleurs");
  EXPECT_EQ(list[0].connector, "");
  EXPECT_EQ(list[0].formatLabel, "");
}

TEST(AudioSourceList, WithoutDefaultSinkStartsWithAMicrophoneAndAnUnpluggedDefaultIsNotDefault) {
  AudioDeviceSnapshot devices;
  // The source is the server's default, yet its only port says NO; the mark is dropped with its
  // availability.
  devices.defaultSourceName = "rear.jack";
  devices.sources = {Source("rear.jack", "Entrée arrière",
                            Facts({{"device.api", "alsa"}, {"device.bus", "pci"}},
                                  {Port("analog-input-rear-mic", kMic, PA_PORT_AVAILABLE_NO)}, 48000, 2))};
  const std::vector<AudioSource> list = BuildAudioSourceList(devices, "/nonexistent");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "rear.jack");
  EXPECT_FALSE(list[0].isDefault);
  EXPECT_EQ(BuildAudioSourceList(AudioDeviceSnapshot{}, "/nonexistent").size(), 0u);
}

struct SortCase {
  const char* name;
  std::vector<AudioSource> input;
  std::vector<std::string> order;
};
void PrintTo(const SortCase& c, std::ostream* out) { *out << c.name; }

AudioSource Entry(const char* id, bool available, bool is_default, const char* transport) {
  AudioSource source;
  source.id = id;
  source.isAvailable = available;
  source.isDefault = is_default;
  source.transport = transport;
  return source;
}

class SortRule : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortRule, OrdersAvailableThenDefaultThenNonVirtual) {
  std::vector<AudioSource> sources = GetParam().input;
  SortAudioSources(sources);
  std::vector<std::string> ids;
  for (const AudioSource& source : sources) ids.push_back(source.id);
  EXPECT_EQ(ids, GetParam().order);
}

// In TiesKeepTheServersOrder the ids b, a, c are out of alphabetical order, so a sort by id would
// fail. DefaultComesFirstEvenWhenVirtual needs the default tested before the virtual transport,
// and UnavailableGoesLast needs availability tested before it.
INSTANTIATE_TEST_SUITE_P(
    Audio, SortRule,
    ::testing::Values(
        SortCase{"VirtualFirstIsMovedBehindUsb",
                 {Entry("virtual", true, false, "virtual"), Entry("usb", true, false, "usb")},
                 {"usb", "virtual"}},
        SortCase{"TiesKeepTheServersOrder",
                 {Entry("b", true, false, "jack"), Entry("a", true, false, "usb"), Entry("c", true, false, "unknown")},
                 {"b", "a", "c"}},
        SortCase{"DefaultComesFirstEvenWhenVirtual",
                 {Entry("usb", true, false, "usb"), Entry("virtual", true, true, "virtual")},
                 {"virtual", "usb"}},
        SortCase{"UnavailableGoesLast",
                 {Entry("gone", false, false, "usb"), Entry("virtual", true, false, "virtual"),
                  Entry("jack", true, false, "jack")},
                 {"jack", "virtual", "gone"}}));

TEST(AudioSourceMap, HasEveryKeyWithItsKind) {
  AudioSource source = Entry("usb.mic", true, true, "usb");
  source.name = "Micro";
  source.connector = "usb-a";
  source.connectionLabel = "USB-A";
  source.formatLabel = "48 kHz · mono";
  const engine::EncodableMap map = AudioSourceToMap(source);
  const engine::EncodableMap expected{
      {"id", "usb.mic"},        {"name", "Micro"},
      {"isSystemAudio", false}, {"isDefault", true},
      {"isAvailable", true},    {"unavailableReason", ""},
      {"transport", "usb"},     {"connector", "usb-a"},
      {"connectionLabel", "USB-A"}, {"formatLabel", "48 kHz · mono"}};
  // Comparing whole maps also catches a missing or additional key. "unavailableReason" stays "" as
  // Entry leaves it.
  EXPECT_EQ(map, expected);
  EXPECT_EQ(AudioSourcesToList({source, source}).size(), 2u);
}

// One server event and whether it must be reported.
struct Event {
  // Each value calls the filter method of the same name. Prime returns nothing, so `reported`
  // counts for the other three; Removed takes no facts, so `monitor` and `signature` are unused
  // for it.
  enum Op { Prime, Added, Changed, Removed } op;
  DeviceChangeFilter::Kind kind;
  uint32_t index;
  bool monitor;
  const char* signature;
  bool reported;
};
struct FilterCase {
  const char* name;
  std::vector<Event> events;
};
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class ChangeFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ChangeFilter, ReportsDeviceChangesOnly) {
  // One filter takes the whole sequence, so each answer depends on the events before it.
  DeviceChangeFilter filter;
  int step = 0;
  for (const Event& e : GetParam().events) {
    SCOPED_TRACE(step++);
    DeviceChangeFilter::Facts facts{e.monitor, e.signature};
    switch (e.op) {
      case Event::Prime: filter.Prime(e.kind, e.index, facts); break;
      case Event::Added: EXPECT_EQ(filter.Added(e.kind, e.index, facts), e.reported); break;
      case Event::Changed: EXPECT_EQ(filter.Changed(e.kind, e.index, facts), e.reported); break;
      case Event::Removed: EXPECT_EQ(filter.Removed(e.kind, e.index), e.reported); break;
    }
  }
}

using K = DeviceChangeFilter::Kind;
// In SinkWithItsMonitorCountsOnce, Removed is given only kind and index, so the filter has to
// remember that source 5 was a monitor. The Prime rows set the signature that the next change is
// compared with: "mic=1" to "mic=2" must be reported. The last Server row repeats the signature
// before it and must stay silent, so a reported change has to be stored.
INSTANTIATE_TEST_SUITE_P(
    Audio, ChangeFilter,
    ::testing::Values(
        FilterCase{"SinkWithItsMonitorCountsOnce",
                   {{Event::Changed, K::Source, 5, true, "", false},
                    {Event::Added, K::Source, 5, true, "", false},
                    {Event::Added, K::Sink, 1, false, "", true},
                    {Event::Removed, K::Source, 5, false, "", false},
                    {Event::Removed, K::Sink, 1, false, "", true}}},
        FilterCase{"ChangeBeforeAdditionIsNotReported",
                   {{Event::Changed, K::Source, 4, false, "", false}, {Event::Added, K::Source, 4, false, "", true}}},
        FilterCase{"VolumeOrActivityChangesNothing",
                   {{Event::Prime, K::Sink, 0, false, "port", false}, {Event::Changed, K::Sink, 0, false, "port", false}}},
        FilterCase{"PortAvailabilityProfileAndDefaultAreReported",
                   {{Event::Prime, K::Card, 0, false, "duplex\nmic=1", false},
                    {Event::Changed, K::Card, 0, false, "duplex\nmic=2", true},
                    {Event::Changed, K::Card, 0, false, "off\nmic=2", true},
                    {Event::Prime, K::Server, 0, false, "sink\nsource", false},
                    {Event::Changed, K::Server, 0, false, "other\nsource", true},
                    {Event::Changed, K::Server, 0, false, "other\nsource", false}}},
        FilterCase{"UnknownRemovalIsNotReported", {{Event::Removed, K::Sink, 9, false, "", false}}}));

}  // namespace
}  // namespace orvane
