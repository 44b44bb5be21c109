/*
 * Gathers facts about the machine from /proc, /sys, /etc and a few system calls. The Get functions
 * read the live system and, where text needs interpreting, hand it to functions that take their
 * input as arguments. Small files are read whole by ReadFactFile, while the PCI id list is
 * streamed because only one vendor's block matters. A missing or malformed source yields an empty
 * or default value instead of an error, and the caller then tries its next source if it has one.
 * Nothing is remembered between calls.
 */
#include "platform/system_info.h"
#include "platform/linux/system_facts_parsers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <langinfo.h>
#include <locale.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

// /proc/cpuinfo of a machine with hundreds of cores stays well below this;
// anything larger is not a file we understand.
constexpr size_t kMaxFactFileBytes = 4 << 20;

// Reads a small file whole. /proc and /sys files report a size of 0, so this
// reads until the end instead of trusting the size.
std::optional<std::string> ReadFactFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::string text;
  char buffer[8192];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got == 0)
      break;
    // The error test comes first, so a negative count is never cast to size_t. Text over the limit
    // is refused whole, not cut short.
    if (got < 0 || text.size() + static_cast<size_t>(got) > kMaxFactFileBytes) {
      ok = false;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!ok)
    return std::nullopt;
  return text;
}

// Returns a view into `text`, which must outlive it; text of blanks alone gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  const char* kBlanks = " \t\r\n";
  size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos)
    return {};
  size_t end = text.find_last_not_of(kBlanks);
  return text.substr(begin, end - begin + 1);
}

// Calls `visit(line)` for every line of `text` until it returns false.
template <typename Visitor>
void ForEachLine(std::string_view text, Visitor visit) {
  while (!text.empty()) {
    // With no newline left, npos makes substr take the rest, so an unterminated last line is
    // visited too. A final newline adds no empty line after it.
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!visit(line))
      return;
    if (newline == std::string_view::npos)
      return;
    text.remove_prefix(newline + 1);
  }
}

// The value of a "key : value" line of /proc/cpuinfo when its key is `key`.
std::optional<std::string_view> CpuinfoValue(std::string_view line, std::string_view key) {
  // Splits at the first colon, so the value may hold colons itself. The whole trimmed key must
  // match: "cpu" does not match a "cpu MHz" line.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || TrimBlanks(line.substr(0, colon)) != key)
    return std::nullopt;
  return TrimBlanks(line.substr(colon + 1));
}

// An os-release value: shell-style quoting with double quotes (backslash
// escapes), single quotes, or none.
std::string UnquoteOsReleaseValue(std::string_view raw) {
  raw = TrimBlanks(raw);
  if (raw.empty())
    return {};
  std::string value;
  if (raw.front() == '\'') {
    size_t close = raw.find('\'', 1);
    // The content starts at index 1, so its length is close - 1: in 'ab' the closing quote is at 3
    // and two characters are taken. Without a closing quote the rest is the value.
    return std::string(raw.substr(1, close == std::string_view::npos ? raw.npos : close - 1));
  }
  if (raw.front() == '"') {
    for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // value. A backslash that is the very last character stands for itself.
      if (raw[i] == '\\' && i + 1 < raw.size())
        ++i;
      value += raw[i];
    }
    return value;
  }
  return std::string(raw);
}

// Reads exactly the first four characters and ignores what follows, so callers check the fifth
// themselves. For "10de" the result runs 1, 16, 269, 4318. `value` is left untouched on failure.
bool ParseHex4(std::string_view text, uint16_t* value) {
  if (text.size() < 4)
    return false;
  unsigned result = 0;
  for (size_t i = 0; i < 4; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    result = result * 16 + digit;
  }
  *value = static_cast<uint16_t>(result);
  return true;
}

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04x", value);
  return text;
}

// A sysfs id file: "0x10de\n". 0 when missing or not an id.
uint16_t ReadSysfsId(const fs::path& path) {
  std::optional<std::string> text = ReadFactFile(path);
  if (!text)
    return 0;
  std::string trimmed(TrimBlanks(*text));
  char* end = nullptr;
  errno = 0;
  // Base 16 accepts the "0x" prefix. The checks below demand that the whole trimmed text was a
  // number and that it fits 16 bits.
  unsigned long value = std::strtoul(trimmed.c_str(), &end, 16);
  if (errno != 0 || end == trimmed.c_str() || *end != '\0' || value > 0xffff)
    return 0;
  return static_cast<uint16_t>(value);
}

// Kernel frequencies are in kHz.
unsigned ReadSysfsKhzAsMhz(const fs::path& path) {
  std::optional<std::string> text = ReadFactFile(path);
  if (!text)
    return 0;
  std::string trimmed(TrimBlanks(*text));
  char* end = nullptr;
  errno = 0;
  unsigned long long khz = std::strtoull(trimmed.c_str(), &end, 10);
  // The upper bound keeps the result within unsigned when it is narrowed; 3600000 kHz gives 3600.
  if (errno != 0 || end == trimmed.c_str() || *end != '\0' || khz / 1000 > 1000000)
    return 0;
  return static_cast<unsigned>(khz / 1000);
}

// The number of a DRM entry named "card" followed by digits only: the DRM devices
// themselves, not their connectors ("card0-HDMI-A-1") or render nodes.
std::optional<unsigned> DrmCardNumber(const std::string& name) {
  // At least one and at most six digits may follow "card", so the number stays below 1000000 and
  // cannot overflow.
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0 || name.size() > 4 + 6)
    return std::nullopt;
  unsigned number = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9')
      return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

// ---- Network adapters -------------------------------------------------------

NetworkAdapterType ClassifyNetworkAdapter(int link_type, bool has_wireless_entry) {
  // Wi-Fi adapters usually report the Ethernet link type as well, so the wireless entry decides
  // only within that case.
  switch (link_type) {
    case ARPHRD_ETHER:
      return has_wireless_entry ? NetworkAdapterType::kWireless : NetworkAdapterType::kEthernet;
    case ARPHRD_LOOPBACK:
      return NetworkAdapterType::kLoopback;
    default:
      return NetworkAdapterType::kOther;
  }
}

std::vector<NetworkAdapter> GetNetworkAdapters() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0)
    return {};

  // Pairs the result with what is needed only while gathering: the link type, -1 until one is
  // seen, and the kernel's interface index for sorting.
  struct Found {
    NetworkAdapter adapter;
    int link_type = -1;
    unsigned index = 0;
  };
  std::vector<Found> found;
  // getifaddrs gives one entry per address, so an interface can appear several times. The map
  // holds positions in `found` rather than pointers, because push_back may move the elements.
  std::map<std::string, size_t> by_name;
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name || !*entry->ifa_name)
      continue;
    std::string name = entry->ifa_name;
    auto [it, inserted] = by_name.emplace(name, found.size());
    if (inserted) {
      Found item;
      item.adapter.name = name;
      item.index = ::if_nametoindex(name.c_str());
      found.push_back(std::move(item));
    }
    Found& item = found[it->second];
    item.adapter.is_up = item.adapter.is_up || (entry->ifa_flags & IFF_UP);
    // An interface without an address still counts: it has been added and its up flag merged by
    // now.
    if (!entry->ifa_addr)
      continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
      // The reported length is capped at the size of the sll_addr array, so the copy below stays
      // within it.
      size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
      item.adapter.hardware_address.assign(link->sll_addr, link->sll_addr + length);
      item.link_type = link->sll_hatype;
    } else if (entry->ifa_addr->sa_family == AF_INET && item.adapter.ipv4_address.empty()) {
      const auto* in = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
        item.adapter.ipv4_address = text;
    }
  }
  ::freeifaddrs(list);

  // Orders adapters by kernel index. if_nametoindex gives 0 for an interface that has vanished
  // meanwhile, which puts it first.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.index < b.index; });

  const fs::path sys_class_net = "/sys/class/net";
  std::vector<NetworkAdapter> adapters;
  adapters.reserve(found.size());
  for (Found& item : found) {
    NetworkAdapter& adapter = item.adapter;
    // Kernel interface names never hold a slash; refuse anything that would
    // leave the sysfs directory anyway.
    bool sysfs_name =
        adapter.name.find('/') == std::string::npos && adapter.name != "." && adapter.name != "..";
    // The type from the packet address is the starting value; a readable sysfs "type" file
    // replaces it. If neither exists, -1 classifies as kOther.
    int link_type = item.link_type;
    bool wireless = false;
    if (sysfs_name) {
      fs::path dir = sys_class_net / adapter.name;
      if (std::optional<std::string> type = ReadFactFile(dir / "type")) {
        std::string trimmed(TrimBlanks(*type));
        char* end = nullptr;
        long value = std::strtol(trimmed.c_str(), &end, 10);
        if (end != trimmed.c_str() && *end == '\0')
          link_type = static_cast<int>(value);
      }
      std::error_code ec;
      // "wireless" marks drivers with the wireless extensions; cfg80211
      // drivers without them still link their "phy80211".
      wireless = fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec);
      // An interface backed by hardware has a "device" link in sysfs; bridges, tunnels and
      // loopback have none.
      adapter.is_virtual = !fs::exists(dir / "device", ec);
    }
    adapter.type = ClassifyNetworkAdapter(link_type, wireless);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

// ---- Operating system -------------------------------------------------------

std::string ParseOsReleaseName(std::string_view os_release_text) {
  std::string pretty_name, name, version;
  // Returning true keeps the scan going to the end, so when a key is repeated its last value
  // counts.
  ForEachLine(os_release_text, [&](std::string_view line) {
    line = TrimBlanks(line);
    size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
      return true;
    std::string_view key = line.substr(0, equals);
    std::string value = UnquoteOsReleaseValue(line.substr(equals + 1));
    if (key == "PRETTY_NAME")
      pretty_name = value;
    else if (key == "NAME")
      name = value;
    else if (key == "VERSION")
      version = value;
    return true;
  });
  if (!pretty_name.empty())
    return pretty_name;
  // VERSION is used only together with NAME; on its own it names nothing and the result is empty.
  if (!name.empty() && !version.empty())
    return name + " " + version;
  return name;
}

// Names such as "x86_64", "aarch64" and "ppc64le" carry the digits; the two 64-bit names without
// them are listed. "i686" gives false.
bool IsMachine64Bit(std::string_view machine) {
  return machine.find("64") != std::string_view::npos || machine == "s390x" || machine == "alpha";
}

OsFacts GetOsFacts() {
  OsFacts os;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (std::optional<std::string> text = ReadFactFile(path)) {
      os.distribution = ParseOsReleaseName(*text);
      // The first readable file settles it, even if it names nothing; the second is not merged in.
      // An empty name then falls back to the kernel's sysname.
      break;
    }
  }
  struct utsname names;
  if (::uname(&names) == 0) {
    if (os.distribution.empty())
      os.distribution = names.sysname;
    os.kernel_release = names.release;
    os.machine = names.machine;
  }
  return os;
}

// Each known part brings its own trailing space, so a missing one leaves no gap. "Debian 12",
// "6.1.0" and "x86_64" give "Debian 12 6.1.0 64-Bit ".
std::string DescribeOperatingSystem(const OsFacts& os) {
  std::string text;
  if (!os.distribution.empty())
    text += os.distribution + " ";
  if (!os.kernel_release.empty())
    text += os.kernel_release + " ";
  if (!os.machine.empty())
    text += IsMachine64Bit(os.machine) ? "64-Bit " : "32-Bit ";
  return text;
}

// ---- Processor --------------------------------------------------------------

std::string ParseCpuinfoBrand(std::string_view cpuinfo_text) {
  // In order of preference: x86, 32-bit ARM, MIPS, PowerPC, ARM boards.
  static constexpr std::string_view kKeys[] = {"model name", "Processor", "cpu model", "cpu",
                                               "Hardware"};
  // The text is scanned once per key, so the order of the keys outranks the order of the lines. A
  // key whose first value is empty gives way to the next key.
  for (std::string_view key : kKeys) {
    std::string brand;
    ForEachLine(cpuinfo_text, [&](std::string_view line) {
      if (std::optional<std::string_view> value = CpuinfoValue(line, key)) {
        brand = std::string(*value);
        return false;
      }
      return true;
    });
    if (!brand.empty())
      return brand;
  }
  return {};
}

std::string GetCpuBrand() {
#if defined(__x86_64__) || defined(__i386__)
  // Asks for the highest extended CPUID leaf first, since the brand leaves 0x80000002 to
  // 0x80000004 exist only if it reaches them.
  unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest < 0x80000002u)
    return {};
  // Three leaves of four 4-byte registers make 48 bytes; the extra byte keeps the text terminated.
  // Leaf i lands at offset 16 * i, its registers in the order EAX, EBX, ECX, EDX.
  char brand[49] = {};
  for (unsigned i = 0; i < 3 && 0x80000002u + i <= highest; ++i) {
    unsigned regs[4] = {};
    __cpuid(0x80000002u + i, regs[0], regs[1], regs[2], regs[3]);
    std::memcpy(brand + 16 * i, regs, sizeof(regs));
  }
  return std::string(brand, ::strnlen(brand, 48));
#else
  std::optional<std::string> text = ReadFactFile("/proc/cpuinfo");
  return text ? ParseCpuinfoBrand(*text) : std::string();
#endif
}

unsigned ParseCpuinfoMhz(std::string_view cpuinfo_text) {
  unsigned mhz = 0;
  ForEachLine(cpuinfo_text, [&](std::string_view line) {
    std::optional<std::string_view> value = CpuinfoValue(line, "cpu MHz");
    if (!value)
      return true;
    std::string number(*value);
    char* end = nullptr;
    double parsed = std::strtod(number.c_str(), &end);
    // The range is checked before the cast, because converting a double that does not fit unsigned
    // is undefined; a NaN fails the comparisons too. "3599.998" gives 3599.
    if (end != number.c_str() && parsed >= 0 && parsed < 1e6)
      mhz = static_cast<unsigned>(parsed);
    // Only the first "cpu MHz" line is considered, so an unusable value there leaves 0.
    return false;
  });
  return mhz;
}

unsigned GetCpuClockMhz() {
  const fs::path cpufreq = "/sys/devices/system/cpu/cpu0/cpufreq";
  // The nominal frequency is preferred because it does not move with load. Next comes the value in
  // /proc/cpuinfo, which may be the current speed, and last the maximum; 0 means that none was
  // found.
  if (unsigned mhz = ReadSysfsKhzAsMhz(cpufreq / "base_frequency"))
    return mhz;
  if (std::optional<std::string> text = ReadFactFile("/proc/cpuinfo")) {
    if (unsigned mhz = ParseCpuinfoMhz(*text))
      return mhz;
  }
  return ReadSysfsKhzAsMhz(cpufreq / "cpuinfo_max_freq");
}

unsigned RoundClockMhz(unsigned mhz) {
  // Rounds to the nearest hundred, halves upward: 3549 becomes 3500 and 3550 becomes 3600.
  return (mhz + 50) / 100 * 100;
}

int GetLogicalProcessorCount() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; the result is at least 1, so callers can divide by it.
  return count > 0 ? static_cast<int>(count) : 1;
}

// ---- Text encoding ----------------------------------------------------------

bool IsUserLocaleUtf8() {
  // The environment's locale, whatever the program set for itself.
  locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  // newlocale fails when the environment names a locale that is not installed; that counts as not
  // UTF-8.
  if (user == static_cast<locale_t>(0))
    return false;
  const char* codeset = ::nl_langinfo_l(CODESET, user);
  // The comparison must come before freelocale, since the codeset string may belong to the locale
  // object.
  const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  ::freelocale(user);
  return utf8;
}

// ---- Memory -----------------------------------------------------------------

uint64_t GetPhysicalMemoryMb() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0)
    return 0;
  // totalram counts units of mem_unit bytes. Widening first keeps the product from overflowing
  // where unsigned long has 32 bits; 4194304 units of 4096 bytes give 16384.
  return (static_cast<uint64_t>(info.totalram) * info.mem_unit) >> 20;
}

uint64_t RoundMemoryMb(uint64_t mb) {
  // Adding 128 and clearing the low nine bits gives a multiple of 512, reached from at most 128
  // below: 8064 becomes 8192, but 8063 becomes 7680.
  return (mb + 128) & ~uint64_t{511};
}

// ---- Display adapters -------------------------------------------------------

std::string LookUpPciDeviceName(std::istream& pci_ids, uint16_t vendor_id, uint16_t device_id) {
  std::string vendor_name, device_name;
  std::string line;
  // Reads on from the stream's current position, so a caller reusing a stream must rewind it.
  // Vendor lines start at the margin, device lines with one tab, subsystem lines with two.
  while (std::getline(pci_ids, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    uint16_t id = 0;
    if (line[0] != '\t') {
      // The vendor's block has ended: its devices are all behind us.
      if (!vendor_name.empty())
        break;
      // The space after the four digits rules out longer words. Lines of the list's device class
      // section, such as "C 03", fail in ParseHex4 at their second character.
      if (ParseHex4(line, &id) && id == vendor_id && line.size() > 4 && line[4] == ' ')
        vendor_name = std::string(TrimBlanks(std::string_view(line).substr(4)));
      continue;
    }
    if (vendor_name.empty() || (line.size() > 1 && line[1] == '\t'))
      continue;  // another vendor's device, or a subsystem line
    std::string_view rest = std::string_view(line).substr(1);
    if (ParseHex4(rest, &id) && id == device_id && rest.size() > 4 && rest[4] == ' ') {
      device_name = std::string(TrimBlanks(rest.substr(4)));
      break;
    }
  }
  if (vendor_name.empty())
    return {};
  if (device_name.empty())
    return vendor_name + " Device " + Hex4(device_id);
  // "GP107 [GeForce GTX 1050 Ti]": the chip's code name, then the name the
  // product is sold under, which is what a player would recognise.
  size_t open = device_name.find('[');
  size_t close = device_name.rfind(']');
  // Requires at least one character between the first opening and the last closing bracket. In
  // "GP107 [GeForce GTX 1050 Ti]" they are at 6 and 26, so 26 - 6 - 1 = 19 characters are taken.
  if (open != std::string::npos && close != std::string::npos && close > open + 1)
    device_name =
        std::string(TrimBlanks(std::string_view(device_name).substr(open + 1, close - open - 1)));
  return vendor_name + " " + device_name;
}

std::vector<DisplayAdapter> ReadDisplayAdapters(const fs::path& drm_class_dir,
                                                const fs::path& pci_ids_file) {
  std::vector<std::pair<unsigned, std::string>> cards;
  std::error_code ec;
  // A missing or unreadable directory sets `ec`, which ends the loop; cards found before an error
  // are kept.
  for (fs::directory_iterator it(drm_class_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (std::optional<unsigned> number = DrmCardNumber(name))
      cards.emplace_back(*number, name);
  }
  // Sorting by number first puts card2 before card10, which plain name order would not.
  std::sort(cards.begin(), cards.end());

  std::ifstream pci_ids;
  std::vector<DisplayAdapter> adapters;
  for (const auto& [number, name] : cards) {
    fs::path device = drm_class_dir / name / "device";
    DisplayAdapter adapter;
    adapter.vendor_id = ReadSysfsId(device / "vendor");
    adapter.device_id = ReadSysfsId(device / "device");
    std::error_code link_ec;
    // The "driver" link points at the driver's sysfs directory, whose last component is the
    // driver's name.
    fs::path driver = fs::read_symlink(device / "driver", link_ec);
    if (!link_ec)
      adapter.driver = driver.filename().string();

    if (adapter.vendor_id != 0 && !pci_ids_file.empty()) {
      if (!pci_ids.is_open())
        pci_ids.open(pci_ids_file);
      if (pci_ids.is_open()) {
        // The previous card's lookup may have hit the end of the file. Its failure state must be
        // cleared first, or seekg would do nothing and this lookup would find no line.
        pci_ids.clear();
        pci_ids.seekg(0);
        adapter.description = LookUpPciDeviceName(pci_ids, adapter.vendor_id, adapter.device_id);
      }
    }
    // The description falls back step by step: driver name, then ids such as "10de:1c82", then the
    // entry name such as "card0", so it ends up non-empty.
    if (adapter.description.empty())
      adapter.description = adapter.driver;
    if (adapter.description.empty() && adapter.vendor_id != 0)
      adapter.description = Hex4(adapter.vendor_id) + ":" + Hex4(adapter.device_id);
    if (adapter.description.empty())
      adapter.description = name;
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

namespace {

// The system's PCI id list; empty when none is installed.
fs::path FindPciIdsFile() {
  for (const char* candidate : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec))
      return candidate;
  }
  return {};
}

}  // namespace

std::vector<DisplayAdapter> GetDisplayAdapters() {
  return ReadDisplayAdapters("/sys/class/drm", FindPciIdsFile());
}

std::string GetNetworkDeviceProductName(const std::string& interface_name) {
  // The name becomes one path component below, so anything that would lead to another directory is
  // refused.
  if (interface_name.empty() || interface_name.find('/') != std::string::npos ||
      interface_name == "." || interface_name == "..")
    return {};
  // "device" is a symbolic link, so the kernel takes "device/.." as the parent of the link's
  // target. Normalising the path in the text would drop both components and look in the
  // interface's own directory.
  const fs::path device = fs::path("/sys/class/net") / interface_name / "device";
  // A USB adapter's interface hangs below the USB device, which names itself.
  if (std::optional<std::string> product = ReadFactFile(device / ".." / "product")) {
    std::string name(TrimBlanks(*product));
    if (!name.empty())
      return name;
  }
  uint16_t vendor_id = ReadSysfsId(device / "vendor");
  uint16_t device_id = ReadSysfsId(device / "device");
  fs::path pci_ids_file = FindPciIdsFile();
  if (vendor_id == 0 || pci_ids_file.empty())
    return {};
  std::ifstream pci_ids(pci_ids_file);
  return pci_ids ? LookUpPciDeviceName(pci_ids, vendor_id, device_id) : std::string();
}

std::string ParseNvidiaDriverVersion(std::string_view version_file_text) {
  std::string version;
  ForEachLine(version_file_text, [&](std::string_view line) {
    constexpr std::string_view kPrefix = "NVRM version:";
    if (line.substr(0, kPrefix.size()) != kPrefix)
      return true;
    // "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.104.05  Sat Aug 19 ..."
    // or "... Open Kernel Module for x86_64  535.104.05  Release Build ...":
    // the version is the first word after "Module" made of digits and dots.
    size_t module = line.find("Module");
    // The search starts at "Module" so that earlier words are passed over; without that word it
    // starts right after the prefix.
    std::istringstream words(
        std::string(line.substr(module == line.npos ? kPrefix.size() : module)));
    std::string word;
    while (words >> word) {
      // The dot is required, so a plain number such as the day "19" does not pass, and "x86_64"
      // fails on its letters.
      bool digits_and_dots = !word.empty() && word.front() >= '0' && word.front() <= '9' &&
                             word.find('.') != std::string::npos &&
                             word.find_first_not_of("0123456789.") == std::string::npos;
      if (digits_and_dots) {
        version = word;
        break;
      }
    }
    // The first line with the prefix ends the scan, even when it holds no version.
    return false;
  });
  return version;
}

std::string GetNvidiaDriverVersion() {
  std::optional<std::string> text = ReadFactFile("/proc/driver/nvidia/version");
  return text ? ParseNvidiaDriverVersion(*text) : std::string();
}

}  // namespace platform
