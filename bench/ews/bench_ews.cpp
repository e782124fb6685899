// The readers' cost over the transfer itself: find_events over 5,000
// events in range and find_contacts over 10,000 contacts, against a fake
// over TLS, beside raw POSTs that fetch the same replies ("floor").
// Targets: find_events at most 2 x its floor (the median of five rounds,
// each the ratio of the medians of its alternating calls); peak resident
// memory during a read at most 4 x the reply's size. The page faults of the
// timed calls are printed beside.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "ews/ews.hpp"
#include "ews/item_texts.hpp"
#include "http/tls_fake.hpp"
#include "util/base64.hpp"

namespace {

constexpr int kEvents = 5'000;
constexpr int kContacts = 10'000;
constexpr int kRuns = 5;
constexpr int kPairsPerRound = 15;

std::string reply(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
         "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><s:Body>"
         "<m:FindItemResponse><m:ResponseMessages><m:FindItemResponseMessage "
         "ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode><m:RootFolder>"
         "<t:Items>" +
         items +
         "</t:Items></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages>"
         "</m:FindItemResponse></s:Body></s:Envelope>";
}

std::string events_reply() {
  std::string items;
  for (int i = 0; i < kEvents; ++i) {
    std::string n = std::to_string(i);
    int64_t start = 1709647200 + int64_t(i % 500) * 3600;
    items += "<t:CalendarItem><t:ItemId Id=\"AAMkAGI2TG93AAA" + n +
             "\" ChangeKey=\"DwAAABYAAAA\"/><t:Subject>Meeting number " + n +
             "</t:Subject><t:Start>" + ews::format_time(start) + "</t:Start><t:End>" +
             ews::format_time(start + 1800) +
             "</t:End><t:IsAllDayEvent>false</t:IsAllDayEvent><t:LegacyFreeBusyStatus>Busy"
             "</t:LegacyFreeBusyStatus><t:Location>Room 4 https://meet.example/j/" +
             n +
             "</t:Location><t:CalendarItemType>Occurrence</t:CalendarItemType><t:MyResponseType>"
             "Accept</t:MyResponseType><t:Organizer><t:Mailbox><t:Name>Ann Lee</t:Name>"
             "<t:EmailAddress>ann@example.com</t:EmailAddress></t:Mailbox></t:Organizer>"
             "</t:CalendarItem>";
  }
  return reply(items);
}

std::string contacts_reply() {
  std::string items;
  for (int i = 0; i < kContacts; ++i) {
    std::string n = std::to_string(i);
    items += "<t:Contact><t:ItemId Id=\"AAMkAGI2TG93CCC" + n +
             "\" ChangeKey=\"EQAAABYAAAA\"/><t:DisplayName>Person " + n +
             "</t:DisplayName><t:GivenName>Person</t:GivenName><t:Surname>" + n +
             "</t:Surname><t:CompanyName>Example Ltd</t:CompanyName><t:EmailAddresses>"
             "<t:Entry Key=\"EmailAddress1\">person" +
             n +
             "@example.com</t:Entry></t:EmailAddresses><t:PhoneNumbers><t:Entry "
             "Key=\"BusinessPhone\">+44 20 7946 " +
             n + "</t:Entry></t:PhoneNumbers></t:Contact>";
  }
  return reply(items);
}

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// Peak resident memory of one call above what was resident before it,
// measured in a child process so that memory this process freed earlier
// (and keeps) can't hide it. The fake keeps serving from this process.
// What `prepare` does (opening a connection) isn't counted.
template <class Prepare, class Fn>
long peak_kb_above(Prepare prepare, Fn fn) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    prepare();
    // Heap memory the parent freed is still resident in the child: handed
    // out again it would not show in the peak.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to VmRSS
    long before = status_kb("VmRSS:");
    fn();
    long grown = status_kb("VmHWM:") - before;
    (void)!write(pipe_fds[1], &grown, sizeof grown);
    _exit(0);
  }
  close(pipe_fds[1]);
  long grown = -1;
  if (read(pipe_fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return grown;
}

}  // namespace

int main() {
  const std::string events = events_reply();
  const std::string contacts = contacts_reply();
  const std::string no_tasks = reply("");  // the small read that opens a connection
  http_test::TlsFake fake("good", [&](httplib::Server& s) {
    s.Post("/EWS/Exchange.asmx", [&](const httplib::Request& req, httplib::Response& res) {
      auto asks = [&](const char* folder) {
        return req.body.find("Id=\"" + std::string(folder) + "\"") != std::string::npos;
      };
      res.set_content(asks("calendar") ? events
                      : asks("tasks")  ? no_tasks
                                       : contacts,
                      "text/xml; charset=utf-8");
    });
  });
  if (!fake.ok()) {
    std::fprintf(stderr, "the fake didn't start\n");
    return 1;
  }
  http::set_test_trust(fake.trust());
  if (std::getenv("BENCH_EWS_PHASES")) {
    auto parse = bench::time_runs(kRuns, [&] {
      pugi::xml_document doc;
      return ews::parse_reply(doc, events);
    });
    pugi::xml_document doc;
    (void)ews::parse_reply(doc, events);
    auto map = bench::time_runs(std::getenv("BENCH_EWS_MAP_RUNS") ? 200 : kRuns,
                                [&] { return ews::read_events(doc, 1).size(); });
    auto judge =
        bench::time_runs(kRuns, [&] { return ews::judge_answer(200, events, false).code.size(); });
    // The one pass over the whole reply in memory: what find_events adds
    // to the transfer.
    auto quick = bench::time_runs(std::getenv("BENCH_EWS_MAP_RUNS") ? 200 : kRuns, [&] {
      auto read = ews::quick_read_events(events, 1);
      return read ? read->size() : size_t(0);
    });
    std::printf("phases   parse %.1f ms, map %.1f ms, judge %.1f ms, one pass %.1f ms\n",
                parse.median_ms, map.median_ms, judge.median_ms, quick.median_ms);
  }
  ews::Service service;
  auto client = bench::must(
      service.client_for_mailbox(fake.url("/EWS/Exchange.asmx"), "me@example.com", "pw"), "client");
  auto http_client = bench::must(http::Client::create({"bench", "https", fake.trust()}), "http");

  auto raw = [&](std::string_view folder, std::optional<std::pair<int64_t, int64_t>> range) {
    // The request the service sends, on a connection of its own.
    http::Request r;
    r.method = http::Method::Post;
    r.url = client.url;
    r.headers.push_back(
        {"Authorization", "Basic " + util::base64_encode(client.user + ":" + client.password)});
    r.headers.push_back({"Content-Type", "text/xml; charset=utf-8"});
    r.body = ews::envelope(client, ews::find_item_body(folder, range).text());
    return bench::must(http_client->send(r), "raw POST").body.size();
  };
  const std::pair<int64_t, int64_t> range{1709600000, 1711600000};

  // A first call on each side opens its connection and loads what the
  // process keeps (TLS state, Unicode tables), which is neither's.
  (void)bench::must(service.find_tasks(client, 1), "warm-up");
  (void)raw("tasks", std::nullopt);
  // Each child reads through a client of its own: the parent's connection
  // and its TLS state stay the parent's. Its connection opens with a small
  // read first.
  auto peak_of = [&](auto read) {
    ews::Service own;
    return peak_kb_above([&] { (void)own.find_tasks(client, 1); }, [&] { read(own); });
  };
  long events_kb = peak_of(
      [&](ews::Service& own) { (void)own.find_events(client, 1, range.first, range.second); });
  long contacts_kb = peak_of([&](ews::Service& own) { (void)own.find_contacts(client, 1); });
  // Floor and read alternate call by call, each first in turn, so that
  // both see the same load of a shared machine; a round's ratio is that of
  // the medians of its calls, so that one call slowed by a neighbour moves
  // neither side much. Process CPU is beside, which a second thread doesn't
  // hide.
  auto read_events_once = [&] {
    return bench::must(service.find_events(client, 1, range.first, range.second), "events").size();
  };
  // Page faults per call beside: a call whose memory comes fresh from the
  // system (rather than back from the allocator) pays a fault per page.
  struct Faults {
    long minor = 0, major = 0, calls = 0, most_minor = 0;
    double per_call(long n) const { return calls ? double(n) / double(calls) : 0.0; }
  } floor_faults, read_faults;
  bench::Figures ratios, cpu_ratios, floor_ms, read_ms;
  for (int round = 0; round < kRuns; ++round) {
    std::vector<double> floor_wall, read_wall, floor_cpu, read_cpu;
    auto timed = [](auto fn, std::vector<double>& wall, std::vector<double>& cpu, Faults& faults) {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      const double cpu_before = bench::process_cpu_ms();
      const auto start = bench::Clock::now();
      (void)fn();
      wall.push_back(bench::ms_since(start));
      cpu.push_back(bench::process_cpu_ms() - cpu_before);
      getrusage(RUSAGE_SELF, &after);
      const long minor = after.ru_minflt - before.ru_minflt;
      faults.minor += minor;
      faults.major += after.ru_majflt - before.ru_majflt;
      faults.most_minor = std::max(faults.most_minor, minor);
      ++faults.calls;
    };
    auto floor = [&] { return raw("calendar", range); };
    for (int pair = 0; pair < kPairsPerRound; ++pair) {
      if (pair % 2 == 0) {
        timed(floor, floor_wall, floor_cpu, floor_faults);
        timed(read_events_once, read_wall, read_cpu, read_faults);
      } else {
        timed(read_events_once, read_wall, read_cpu, read_faults);
        timed(floor, floor_wall, floor_cpu, floor_faults);
      }
    }
    auto median = [](std::vector<double> v) { return bench::figure(std::move(v)).median; };
    floor_ms.add(median(floor_wall));
    read_ms.add(median(read_wall));
    ratios.add(median(read_wall) / median(floor_wall));
    cpu_ratios.add(median(read_cpu) / median(floor_cpu));
  }
  auto floor_events = bench::time_runs(kRuns, [&] { return raw("calendar", range); });
  auto floor_contacts = bench::time_runs(kRuns, [&] { return raw("contacts", std::nullopt); });
  auto read_events = bench::time_runs(kRuns, [&] {
    return bench::must(service.find_events(client, 1, range.first, range.second), "events").size();
  });
  auto read_contacts = bench::time_runs(
      kRuns, [&] { return bench::must(service.find_contacts(client, 1), "contacts").size(); });

  std::printf(
      "events   %zu in %.1f ms median (first %.1f), peak +%ld KB for a %zu KB reply (%.2f x)\n",
      read_events.last, read_events.median_ms, read_events.first_ms, events_kb,
      events.size() / 1024, events_kb * 1024.0 / double(events.size()));
  std::printf(
      "contacts %zu in %.1f ms median (first %.1f), peak +%ld KB for a %zu KB reply (%.2f x)\n",
      read_contacts.last, read_contacts.median_ms, read_contacts.first_ms, contacts_kb,
      contacts.size() / 1024, contacts_kb * 1024.0 / double(contacts.size()));
  std::printf("floor    events %.1f ms, contacts %.1f ms median raw POST\n", floor_events.median_ms,
              floor_contacts.median_ms);
  std::printf(
      "events read / floor, %d rounds of %d alternating pairs: median %.2f (range %s), target "
      "<= 2.00: %s; read %.1f ms, floor %.1f ms (medians); process CPU read / floor %.2f (%s); "
      "load %s\n",
      kRuns, kPairsPerRound, ratios.median(), ratios.range().c_str(),
      ratios.median() <= 2.0 ? "met" : "MISSED", read_ms.median(), floor_ms.median(),
      cpu_ratios.median(), cpu_ratios.range().c_str(), bench::load_average().c_str());
  std::printf(
      "faults   per call: read %.1f minor (most %ld), %.1f major; floor %.1f minor (most %ld), "
      "%.1f major\n",
      read_faults.per_call(read_faults.minor), read_faults.most_minor,
      read_faults.per_call(read_faults.major), floor_faults.per_call(floor_faults.minor),
      floor_faults.most_minor, floor_faults.per_call(floor_faults.major));
  return 0;
}
