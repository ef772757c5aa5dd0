// Writes one hour of what a recording without camera carries (22.05 kHz PCM
// in 100 ms buffers, 30 kB/s of screen-stream chunks, a board event every
// second) through our writer, and the same payload bytes with plain
// WriteFile calls, alternating, each the median of the rounds after a warm-up. Prints the
// time ratio and the memory the writer held.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"

namespace {

using tamo::ui::ComPtr;

// 3,600,000 ms in steps of 100 ms make 36,000 audio buffers, 36,000 screen chunks and 3,600 board
// events. That is 158,760,000 + 108,000,000 + 720,000 = 267,480,000 payload bytes, printed as 255
// MB.
constexpr int kRecordingMs = 60 * 60 * 1000;
constexpr int kAudioChunkMs = 100;
// 22050 * 2 * 100 / 1000 = 4410 bytes. The multiplications come first, so the division loses
// nothing.
constexpr DWORD kAudioChunkBytes = 22050 * 2 * kAudioChunkMs / 1000;
constexpr int kScreenChunkMs = 100;
constexpr DWORD kScreenChunkBytes = 3000;  // 30 kB/s
constexpr DWORD kBoardEventBytes = 200;
constexpr WORD kScreenStream = 3;
constexpr int kRounds = 5;

struct Sample {
    enum Kind { kAudio, kScreen, kBoard } kind;
    int timeMs;
    DWORD sizeBytes;
};

// The recording's samples in time order, handed to `write` one by one.
void ForEachSample(const std::function<void(const Sample&)>& write)
{
    // Samples of one moment come as audio, screen, board, and both contenders get this same
    // sequence. The loop can't be stopped early: a callback that has failed must ignore the calls
    // that follow.
    for (int ms = 0; ms < kRecordingMs; ms += kAudioChunkMs) {
        write({Sample::kAudio, ms, kAudioChunkBytes});
        // The loop advances by kAudioChunkMs, so a screen interval that is no multiple of it would
        // thin out: with 250 ms, chunks would come at 0, 500 and 1000 only.
        if (ms % kScreenChunkMs == 0)
            write({Sample::kScreen, ms, kScreenChunkBytes});
        if (ms % 1000 == 0)
            write({Sample::kBoard, ms, kBoardEventBytes});
    }
}

// Committed private memory (Wine reports it as the page file usage).
SIZE_T CommittedBytes()
{
    // Zeroed first, so a failed query reads as 0 rather than as garbage; cb must hold the size
    // before the call.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

// The highest value since the process started, so it covers the rounds of both contenders, not the
// writer alone.
SIZE_T PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize;
}

bool PlainWrites(const std::wstring& path, const std::vector<BYTE>& payload)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    bool ok = true;
    ForEachSample([&](const Sample& s) {
        DWORD written = 0;
        // The first failed or short write clears ok, and the && then skips every later WriteFile
        // while ForEachSample runs on.
        ok = ok && WriteFile(file, payload.data(), s.sizeBytes, &written, nullptr) && written == s.sizeBytes;
    });
    // Flushing inside the timed run makes the baseline pay for getting its data out of the file
    // cache.
    ok = ok && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

std::wstring ProfileText()
{
    std::ifstream file(TAMO_SOURCE_DIR "/recorder/profiles/tamo_nv.prx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::wstring text;
    // Starts behind the first two bytes and joins pairs, low byte first: 41 00 gives 0x0041. The
    // BYTE casts keep bytes above 7F from being sign-extended. An odd last byte is dropped, and a
    // file that can't be opened gives an empty text.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += wchar_t(BYTE(bytes[i]) | BYTE(bytes[i + 1]) << 8);
    return text;
}

// Copies the first `size` payload bytes into a buffer allocated by the writer and passes it to
// `write`, whose result it returns. `size` must not exceed the payload. The local reference to the
// buffer ends on return.
HRESULT Write(IWMWriter* writer, const std::vector<BYTE>& payload, DWORD size,
              const std::function<HRESULT(INSSBuffer*)>& write)
{
    ComPtr<INSSBuffer> sample;
    HRESULT hr = writer->AllocateSample(size, sample.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    memcpy(data, payload.data(), size);
    return write(sample.Get());
}

// Builds a fresh writer for each round, so the set-up is part of the measured time. The readings
// are cleared at the start, which leaves those of the last round for printing.
bool WriterWrites(const std::wstring& path, const std::vector<BYTE>& payload,
                  std::vector<SIZE_T>* privateBytes)
{
    privateBytes->clear();
    ComPtr<IWMProfileManager> manager;
    ComPtr<IWMProfile> profile;
    ComPtr<IWMWriter> writer;
    ComPtr<IWMWriterFileSink> sink;
    ComPtr<IWMWriterAdvanced> advanced;
    ComPtr<IWMWriterFileSink3> sink3;
    // The || chain stops at the first failure, so each step can rely on the pointers filled before
    // it. The sink is opened and told to index before it is attached and writing begins.
    if (FAILED(tamo::wmf::CreateProfileManager(manager.ReleaseAndGetAddressOf())) ||
        FAILED(manager->LoadProfileByData(ProfileText().c_str(), profile.ReleaseAndGetAddressOf())) ||
        FAILED(tamo::wmf::CreateWriter(writer.ReleaseAndGetAddressOf())) ||
        FAILED(writer->SetProfile(profile.Get())) ||
        FAILED(tamo::wmf::CreateWriterFileSink(sink.ReleaseAndGetAddressOf())) ||
        FAILED(sink->Open(path.c_str())) ||
        FAILED(sink->QueryInterface(__uuidof(IWMWriterFileSink3),
                                    reinterpret_cast<void**>(sink3.ReleaseAndGetAddressOf()))) ||
        FAILED(sink3->SetAutoIndexing(TRUE)) ||
        FAILED(writer->QueryInterface(__uuidof(IWMWriterAdvanced),
                                      reinterpret_cast<void**>(advanced.ReleaseAndGetAddressOf()))) ||
        FAILED(advanced->AddSink(sink.Get())) || FAILED(writer->BeginWriting())) {
        return false;
    }
    HRESULT hr = S_OK;
    ForEachSample([&](const Sample& s) {
        // Once a write has failed, the remaining samples pass through without touching the writer,
        // and hr keeps the first error.
        if (FAILED(hr))
            return;
        // Milliseconds to 100 ns units. Widening comes before the multiplication: 3,599,900 *
        // 10000 is 35,999,000,000, beyond 32 bits.
        const QWORD time = QWORD(s.timeMs) * 10000;
        if (s.kind == Sample::kAudio) {
            hr = Write(writer.Get(), payload, s.sizeBytes,
                       [&](INSSBuffer* b) { return writer->WriteSample(0, time, 0, b); });
        } else {
            // Screen chunks and board events share one stream. The board event of every tenth
            // second is marked as a clean point, 360 in the hour; the 10000 passed below is a
            // duration of 1 ms.
            const DWORD flags = s.kind == Sample::kBoard && s.timeMs % 10000 == 0 ? WM_SF_CLEANPOINT : 0;
            hr = Write(writer.Get(), payload, s.sizeBytes, [&](INSSBuffer* b) {
                return advanced->WriteStreamSample(kScreenStream, time, 0, 10000, flags, b);
            });
        }
        // Board events fall on whole seconds, so this is met at 0, 10, 20, 30, 40 and 50 minutes:
        // six readings a round.
        if (s.kind == Sample::kBoard && s.timeMs % (10 * 60 * 1000) == 0)
            privateBytes->push_back(CommittedBytes());
    });
    return SUCCEEDED(hr) && SUCCEEDED(writer->EndWriting());
}

}  // namespace

int wmain()
{
    // Large enough for the biggest sample, since every write takes its bytes from the start of
    // this one buffer: 4410 against 3000, with the 200 of a board event well inside.
    std::vector<BYTE> payload(kAudioChunkBytes > kScreenChunkBytes ? kAudioChunkBytes : kScreenChunkBytes);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = BYTE(i * 31 + 7);
    const std::string narrowFolder = TAMO_BENCH_OUTPUT;
    const std::wstring folder(narrowFolder.begin(), narrowFolder.end());
    const std::wstring plainPath = folder + L"/plain.bin", asfPath = folder + L"/hour.asf";

    // Stays false after one failed round. In the lambdas below the run stands left of `&&
    // written`, so it still takes place after a failure.
    bool written = true;
    std::vector<SIZE_T> privateBytes;
    // Alternating round by round, so a change of load falls on both.
    const auto [writer, plain] = bench::MedianOfAlternatingRuns(
        kRounds, [&] { written = WriterWrites(asfPath, payload, &privateBytes) && written; },
        [&] { written = PlainWrites(plainPath, payload) && written; });
    // Sizes are read before the files are deleted, and the deletion comes before the failure
    // check, so a failed bench leaves no output behind either.
    WIN32_FILE_ATTRIBUTE_DATA asfInfo{}, plainInfo{};
    GetFileAttributesExW(asfPath.c_str(), GetFileExInfoStandard, &asfInfo);
    GetFileAttributesExW(plainPath.c_str(), GetFileExInfoStandard, &plainInfo);
    DeleteFileW(plainPath.c_str());
    DeleteFileW(asfPath.c_str());
    if (!written) {
        std::fprintf(stderr, "wmf_writer_bench: a write failed\n");
        return 1;
    }
    const auto megabytes = [](ULONGLONG bytes) { return double(bytes) / (1 << 20); };
    std::printf("one hour of recording: %.0f MB of payload, %.0f MB as ASF\n",
                megabytes(ULONGLONG(plainInfo.nFileSizeHigh) << 32 | plainInfo.nFileSizeLow),
                megabytes(ULONGLONG(asfInfo.nFileSizeHigh) << 32 | asfInfo.nFileSizeLow));
    std::printf("median of %d alternating runs after a warm-up\n", kRounds);
    bench::PrintAgainst("writer", writer, "plain WriteFile of the same payload", plain);
    bench::PrintRatio("writer", writer, "plain WriteFile", plain, bench::Clock::Wall);
    bench::PrintRatio("writer", writer, "plain WriteFile", plain, bench::Clock::Cpu);
    std::printf("peak working set: %.1f MB; committed memory every 10 minutes of recording:",
                megabytes(PeakWorkingSet()));
    for (SIZE_T bytes : privateBytes)
        std::printf(" %.1f", megabytes(bytes));
    std::printf(" MB\n");
    return 0;
}
