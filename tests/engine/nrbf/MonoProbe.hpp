// Runs the reference-formatter probe (tools/nrbf-probe) under Mono. The probe
// is compiled with mcs into the build directory on first use. Missing Mono is
// a test failure, not a skip: the interoperability checks must run in CI.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nrbf_test {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// Directory with the probe's sample streams ("<name>.bin"), written once per
// test run. Throws std::runtime_error when Mono is not available.
const std::filesystem::path& MonoSamples();
// Reads `bytes` with the reference formatter and returns what it writes back.
std::vector<uint8_t> MonoReserialize(const std::vector<uint8_t>& bytes, const std::string& tag);
// The committed fixtures made by the probe.
std::filesystem::path FixtureDir();

}  // namespace nrbf_test
