#include <gtest/gtest.h>

#include "core/audit/CVSS.hpp"

using namespace brindlewick;

namespace {

struct Scored {
    const char* vector;
    double score;
};

void expectScores(const std::vector<Scored>& table) {
    for (const auto& row : table) {
        auto score = CVSS::baseScore(row.vector);
        ASSERT_TRUE(score.has_value()) << row.vector;
        EXPECT_DOUBLE_EQ(*score, row.score) << row.vector;
    }
}

} // namespace

TEST(CVSS, WorkedExamplesOfTheSpecification) {
    // The scored vulnerabilities of the CVSS v3.1 examples document.
    expectScores({
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:R/S:C/C:L/I:L/A:N", 6.1}, // phpMyAdmin reflected XSS (CVE-2013-1937)
        {"CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:C/C:L/I:L/A:N", 6.4}, // MySQL stored SQL injection (CVE-2013-0375)
        {"CVSS:3.1/AV:N/AC:H/PR:N/UI:R/S:U/C:L/I:N/A:N", 3.1}, // SSLv3 POODLE (CVE-2014-3566)
        {"CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:C/C:H/I:H/A:H", 9.9}, // VMware guest to host escape (CVE-2012-1516)
        {"CVSS:3.1/AV:L/AC:L/PR:H/UI:N/S:U/C:L/I:L/A:L", 4.2}, // Tomcat XML parser (CVE-2009-0783)
        {"CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:H/I:H/A:H", 8.8}, // Cisco IOS arbitrary command (CVE-2012-0384)
        {"CVSS:3.1/AV:L/AC:L/PR:N/UI:R/S:U/C:H/I:H/A:H", 7.8}, // Apple iWork denial of service (CVE-2015-1098)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N", 7.5}, // OpenSSL Heartbleed (CVE-2014-0160)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H", 9.8}, // GNU Bash Shellshock (CVE-2014-6271)
        {"CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:C/C:N/I:H/A:N", 6.8}, // DNS cache poisoning (CVE-2008-1447)
        {"CVSS:3.1/AV:P/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H", 6.8}, // Sophos login screen bypass (CVE-2014-2005)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:L/I:N/A:N", 5.8}, // Joomla directory traversal (CVE-2010-0467)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:N/I:L/A:N", 5.8}, // Cisco access list bypass (CVE-2012-1342)
        {"CVSS:3.1/AV:A/AC:L/PR:N/UI:N/S:C/C:H/I:N/A:H", 9.3}, // Juniper proxy ARP denial of service (CVE-2013-6014)
        {"CVSS:3.1/AV:N/AC:L/PR:L/UI:R/S:C/C:L/I:L/A:N", 5.4}, // DokuWiki reflected XSS (CVE-2014-9253)
        {"CVSS:3.1/AV:A/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H", 8.8}, // Windows Bluetooth remote code (CVE-2011-1265)
        {"CVSS:3.1/AV:P/AC:L/PR:N/UI:N/S:U/C:N/I:H/A:N", 4.6}, // Apple iOS security control bypass (CVE-2014-2019)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:R/S:U/C:H/I:H/A:H", 8.8}, // SearchBlox cross-site request forgery (CVE-2015-0970)
        {"CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:H/I:H/A:N", 7.4}, // OpenSSL CCS injection (CVE-2014-0224)
        {"CVSS:3.1/AV:L/AC:L/PR:H/UI:N/S:C/C:H/I:H/A:H", 8.2}, // Lenovo BIOS privilege escalation (CVE-2016-5729)
    });
}

TEST(CVSS, PublishedVectorsAndTheirScores) {
    expectScores({
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:H/I:H/A:H", 10.0}, // Log4Shell (CVE-2021-44228)
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:H", 7.5},  // a remote denial of service
        {"CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:H/I:H/A:H", 8.1},  {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:N/A:N", 5.3},
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:L/A:N", 6.5},  {"CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:L/I:N/A:N", 4.3},
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:R/S:U/C:N/I:N/A:H", 6.5},  {"CVSS:3.1/AV:L/AC:L/PR:L/UI:N/S:U/C:H/I:N/A:N", 5.5},
        {"CVSS:3.1/AV:L/AC:L/PR:L/UI:N/S:U/C:N/I:N/A:H", 5.5},  {"CVSS:3.1/AV:L/AC:L/PR:L/UI:N/S:U/C:H/I:H/A:H", 7.8},
        {"CVSS:3.1/AV:N/AC:L/PR:H/UI:N/S:U/C:H/I:H/A:H", 7.2},  {"CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:H/I:N/A:N", 6.5},
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:H/A:N", 7.5},  {"CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:N/I:N/A:H", 5.9},
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:L/I:L/A:N", 7.2},  {"CVSS:3.1/AV:L/AC:H/PR:L/UI:N/S:U/C:H/I:H/A:H", 7.0},
        {"CVSS:3.1/AV:L/AC:L/PR:H/UI:N/S:U/C:H/I:H/A:H", 6.7},  {"CVSS:3.1/AV:N/AC:L/PR:N/UI:R/S:C/C:H/I:H/A:H", 9.6},
        {"CVSS:3.1/AV:N/AC:L/PR:H/UI:N/S:C/C:H/I:H/A:H", 9.1},  {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:N", 9.1},
        {"CVSS:3.1/AV:N/AC:H/PR:N/UI:R/S:U/C:H/I:H/A:N", 6.8}, // Badlock (CVE-2016-0128)
        {"CVSS:3.0/AV:N/AC:L/PR:N/UI:R/S:C/C:L/I:L/A:N", 6.1},  {"CVSS:3.1/AV:P/AC:H/PR:H/UI:R/S:U/C:L/I:N/A:N", 1.6},
    });
}

TEST(CVSS, ReadsTheVectorLeniently) {
    expectScores({
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:N", 0.0},          // no impact is a score of 0
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/E:U/RL:O", 9.8}, // temporal metrics are ignored
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/AV:P", 6.8},     // the last value of a key counts
        {"AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/CVSS:3.1", 9.8},          // order does not matter
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:X/C:H/I:H/A:H", 9.8},          // any scope but C is unchanged
        {"CVSS:3.1//AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/", 9.8},        // empty components
        {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/junk/:x/y:", 9.8},
    });
}

TEST(CVSS, UnusableVectorsHaveNoScore) {
    for (const char* vector : {
             "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/C:H/I:H/A:H",     // no scope
             "AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H",          // no version
             "CVSS:2.0/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H", // other versions
             "CVSS:4.0/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H",
             "CVSS:3.1/AV:n/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H", // values are case-sensitive
             "CVSS:3.1/AV:/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H",  // empty value
             "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H",     // a metric missing
             "CVSS:3.1/AV:N/AC:M/PR:N/UI:N/S:U/C:H/I:H/A:H", // a value outside the table
             "",
             "AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H (CVSS:3.1)",
         })
        EXPECT_EQ(CVSS::baseScore(vector), std::nullopt) << vector;
}

TEST(CVSS, RoundUpToOneDecimal) {
    struct Case {
        double input, expected;
    };
    for (const Case& c : std::vector<Case>{{4.0, 4.0},
                                           {4.000001, 4.0},
                                           {4.02, 4.1},
                                           {4.049999, 4.1},
                                           {0.96, 1.0},
                                           {9.999, 10.0},
                                           {10.0, 10.0},
                                           {0.0, 0.0},
                                           {4.1, 4.1}})
        EXPECT_DOUBLE_EQ(CVSS::roundUp(c.input), c.expected) << c.input;
}
