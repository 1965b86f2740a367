#pragma once

// The microphone while a viewer speaks to a camera (sound modes 2 and 3):
// 16-bit mono PCM at 8000 samples a second from the wave input, handed block
// by block to the sender, which puts it on the site's link.

#include "Wave.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class CSpeakCapture {
public:
    using Sender = std::function<void(std::span<const win::BYTE> pcm)>;

    // nBlockSamples samples per block (the viewer's buffer factor).
    CSpeakCapture(Sender send, int nBlockSamples);
    ~CSpeakCapture();
    CSpeakCapture(const CSpeakCapture&) = delete;
    CSpeakCapture& operator=(const CSpeakCapture&) = delete;

    // False when there is no input device or it cannot be opened.
    bool Start();
    void Stop();

private:
    static void WaveInProc(win::HWAVEIN hwi, win::UINT msg, win::DWORD_PTR instance, win::DWORD_PTR param1,
                           win::DWORD_PTR param2);
    void Run();

    static constexpr int kBuffers = 4;

    Sender m_fnSend;
    std::size_t m_nBlockBytes;
    win::HWAVEIN m_hWaveIn = 0;
    std::vector<win::WAVEHDR> m_headers;
    std::vector<std::vector<win::BYTE>> m_buffers;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<win::WAVEHDR*> m_filled;
    bool m_bQuit = false;
    std::thread m_thread;
};
