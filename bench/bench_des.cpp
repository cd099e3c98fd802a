// Throughput of the toolkit's DES (EncryptionEncrypt, block by block, with
// its bit-order conversion) against raw nettle DES-ECB over the same 64 MB, in
// the same run: medians of several passes and the ratio ours / nettle.
//
//   bench_des [--rounds=N]
//
// Exits with 1 when ours is below the goal of half nettle's throughput.
#include <Toolkit/XEncryption.h>

#include <nettle/des.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double medianSeconds(int rounds, const std::function<void()> &pass) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        pass();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    const size_t size = 64u << 20;
    std::vector<uint8_t> buffer(size);
    for (size_t i = 0; i < size; ++i)
        buffer[i] = uint8_t(i * 131 + 7);
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

    des_ctx context;
    des_set_key(&context, key);
    double nettle = medianSeconds(rounds, [&] { des_encrypt(&context, size, buffer.data(), buffer.data()); });

    double ours = medianSeconds(rounds, [&] {
        if (EncryptionSetKey(key) != 0) std::exit(2);
        for (size_t offset = 0; offset < size; offset += 8)
            if (EncryptionEncrypt(buffer.data() + offset) != 0) std::exit(2);
    });

    double mb = double(size) / (1 << 20);
    double ratio = nettle / ours;
    std::printf("%-22s %8s %8s\n", "", "s", "MB/s");
    std::printf("%-22s %8.3f %8.1f\n", "nettle des_encrypt", nettle, mb / nettle);
    std::printf("%-22s %8.3f %8.1f\n", "EncryptionEncrypt", ours, mb / ours);
    std::printf("ours / nettle throughput: %.2f (goal >= 0.5)\n", ratio);
    return ratio >= 0.5 ? 0 : 1;
}
