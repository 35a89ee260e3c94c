// Speed of the vulnerability check: 3,000 installed packages against an OSV service on the loopback
// interface. Goals: the packages go out in batches of 1,000 (three requests), at most 8 advisory requests are
// in flight at once, and the tool's own work (CPU time of this process: building the queries, HTTP, reading
// the answers, judging the advisories and sorting the findings) stays under 200 ms.
//
// The service runs in a child process forked before this process starts any thread, so that its CPU time is
// not counted as ours. It answers 10 % of the packages with advisories (600 distinct ids, some shared,
// with aliases, CVSS vectors and ranges) and reports what it saw on /stats.
#include <benchmark/benchmark.h>

#include "Goals.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/Context.hpp"
#include "core/audit/AuditService.hpp"
#include "models/ManagedPackage.hpp"

using namespace brindlewick;
using nlohmann::json;

namespace {

constexpr int packageCount = 3000;
constexpr int advisoryCount = 600;

std::string advisoryId(int n) { return "GHSA-bench-" + std::to_string(n); }

std::string advisoryDocument(int n) {
    json document = json::parse(R"({
        "summary": "Prototype pollution", "published": "2024-01-31T12:00:00.123Z",
        "affected": [{"package": {"ecosystem": "npm", "name": ""},
                      "ranges": [{"type": "SEMVER", "events": [{"introduced": "0"}, {"fixed": "1.2.0"},
                                                               {"introduced": "2.0.0"}, {"fixed": "2.5.1"}]}]}]})");
    document["id"] = advisoryId(n);
    document["aliases"] = {"CVE-2024-" + std::to_string(10000 + n)};
    document["severity"] =
        json::array({json::object({{"type", "CVSS_V3"},
                                   {"score", n % 2 ? "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"
                                                   : "CVSS:3.1/AV:N/AC:H/PR:N/UI:R/S:U/C:L/I:N/A:N"}})});
    document["affected"][0]["package"]["name"] = "pkg" + std::to_string(n * 5 % packageCount);
    return document.dump();
}

// Runs the service until killed; writes its port to `portPipe`.
[[noreturn]] void serve(int portPipe) {
    httplib::Server server;
    std::mutex mutex;
    std::vector<std::size_t> batchSizes;
    std::set<int> remotePorts;
    std::atomic<int> inFlight{0}, mostInFlight{0}, advisoryRequests{0};
    std::vector<std::string> documents;
    for (int n = 0; n < advisoryCount; ++n) documents.push_back(advisoryDocument(n));
    server.Post("/v1/querybatch", [&](const httplib::Request& request, httplib::Response& response) {
        json queries = json::parse(request.body)["queries"];
        json results = json::array();
        for (const auto& query : queries) {
            std::string name = query["package"]["name"];
            int number = std::stoi(name.substr(3));
            json result = json::object();
            if (number % 10 == 0) {
                // Two advisories per affected package; neighbours share one.
                int first = number / 5 % advisoryCount;
                result["vulns"] = {{{"id", advisoryId(first)}}, {{"id", advisoryId((first + 1) % advisoryCount)}}};
            }
            results.push_back(result);
        }
        {
            std::lock_guard lock(mutex);
            batchSizes.push_back(queries.size());
        }
        response.set_content(json{{"results", results}}.dump(), "application/json");
    });
    server.Get("/v1/vulns/(.*)", [&](const httplib::Request& request, httplib::Response& response) {
        int now = ++inFlight;
        int seen = mostInFlight.load();
        while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
        }
        ++advisoryRequests;
        {
            std::lock_guard lock(mutex);
            remotePorts.insert(request.remote_port);
        }
        std::string id = request.matches[1];
        int n = std::stoi(id.substr(std::string("GHSA-bench-").size()));
        // A real service takes a moment; this keeps several requests in flight at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        response.set_content(documents.at(static_cast<std::size_t>(n)), "application/json");
        --inFlight;
    });
    server.Get("/stats", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        response.set_content(json{{"batches", batchSizes},
                                  {"mostInFlight", mostInFlight.load()},
                                  {"advisoryRequests", advisoryRequests.load()},
                                  {"connections", remotePorts.size()}}
                                 .dump(),
                             "application/json");
        batchSizes.clear();
        remotePorts.clear();
        mostInFlight = 0;
        advisoryRequests = 0;
    });
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Connections stay open as a real service keeps them.
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    int port = server.bind_to_any_port("127.0.0.1");
    (void)!::write(portPipe, &port, sizeof port);
    ::close(portPipe);
    server.listen_after_bind();
    ::_exit(0);
}

struct CPU {
    double user = 0, system = 0;
};

CPU cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6};
}

ManagedPackage package(int n) {
    return ManagedPackage(n % 3 == 0 ? ManagerKind::pnpm : ManagerKind::npm, "pkg" + std::to_string(n), std::nullopt,
                          n % 2 ? "1.0." + std::to_string(n % 7) : "2.1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

pid_t service = -1;
int servicePort = 0;

void AuditOfThreeThousandPackages(benchmark::State& state) {
    Context context;
    context.homeDirectory = "/nonexistent";
    context.endpoints["osv"] = "http://127.0.0.1:" + std::to_string(servicePort);
    std::vector<ManagedPackage> packages;
    for (int n = 0; n < packageCount; ++n) packages.push_back(package(n));
    AuditService auditService(context, [](const auto&) { return ScanReport(); });
    httplib::Client stats("127.0.0.1", servicePort);
    std::vector<double> own, user;
    for (auto _ : state) {
        CPU before = cpuSeconds();
        AuditReport report = auditService.audit(packages);
        CPU after = cpuSeconds();
        user.push_back((after.user - before.user) * 1000);
        own.push_back(user.back() + (after.system - before.system) * 1000);
        benchmark::DoNotOptimize(report);
        if (report.error) {
            state.SkipWithError(report.error->c_str());
            break;
        }
        state.PauseTiming();
        json seen = json::parse(stats.Get("/stats")->body);
        state.ResumeTiming();
        // Batches of any other size than 1,000 count as none of the three.
        bench::record("audit-batches", seen["batches"] == json::array({1000, 1000, 1000})
                                           ? 3.0
                                           : static_cast<double>(seen["batches"].size() + 100));
        bench::record("audit-in-flight", seen["mostInFlight"].get<double>());
        bench::record("audit-advisory-requests", seen["advisoryRequests"].get<double>() / advisoryCount);
        state.counters["findings"] = static_cast<double>(report.findings.size());
        state.counters["most_in_flight"] = seen["mostInFlight"].get<double>();
        state.counters["connections"] = seen["connections"].get<double>();
    }
    if (own.empty()) return;
    // Goal: below 200 (user and system time together). The first check of a process also loads libcurl and
    // the collation data, as a run of `audit` does; the median shows the check itself.
    state.counters["own_cpu_ms_first"] = own.front();
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["own_cpu_ms_median"] = median(own);
    bench::record("audit-cpu-ms", median(own));
    state.counters["own_user_ms_median"] = median(user);
}
BENCHMARK(AuditOfThreeThousandPackages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The service first, while this process has a single thread.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return 1;
    service = ::fork();
    if (service == 0) {
        ::close(pipeEnds[0]);
        serve(pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    if (::read(pipeEnds[0], &servicePort, sizeof servicePort) != sizeof servicePort) return 1;
    ::close(pipeEnds[0]);

    bool partial = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).rfind("--benchmark_filter", 0) == 0) partial = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    return bench::report("bench_audit", partial);
}
