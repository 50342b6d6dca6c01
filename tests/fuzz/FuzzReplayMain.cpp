// Without libFuzzer (the GCC build): feeds the seed corpus and a fixed series of mutations
// of it to the fuzz target, so that ctest runs the same checks briefly.
//
//   automation_request_fuzz_replay <corpus folder> <mutations>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <mutations>\n", argv[0]);
        return 2;
    }
    std::vector<QByteArray> seeds;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto& entry : folder.entryInfoList(QDir::Files)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }
    const long mutations = std::strtol(argv[2], nullptr, 10);
    std::mt19937 random(20261219);
    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.constData()), std::size_t(seed.size()));
    for (long i = 0; i < mutations; ++i) {
        QByteArray input = seeds[random() % seeds.size()];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const auto at = input.isEmpty() ? 0 : qsizetype(random() % std::size_t(input.size()));
            switch (random() % 4) {
            case 0:
                if (!input.isEmpty())
                    input[at] = char(random());
                break;
            case 1:
                input.insert(at, char(random()));
                break;
            case 2:
                if (!input.isEmpty())
                    input.remove(at, 1 + qsizetype(random() % 4));
                break;
            default:
                input.insert(at, seeds[random() % seeds.size()].left(qsizetype(random() % 64)));
                break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    }
    std::printf("fuzz replay: %zu seeds, %ld mutations, no invariant broken\n", seeds.size(), mutations);
    return 0;
}
