#include "conversations/voice/voice_audio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include <QWidget>

#include "audio/wave_players.h"
#include "audio/wave_recorders.h"
#include "conversations/voice/voice_setup.h"
#include "platform/client_socket.h"
#include "platform/exception.h"

namespace conversations {

namespace {

TWaveFormatEx voiceFormat()
{
    TWaveFormatEx format{};
    FillPCMFormat(format, VoiceAudio::Format);
    return format;
}

std::size_t bytesFor(std::uint32_t milliseconds)
{
    return BytesForMilliseconds(voiceFormat(), milliseconds);
}

// Received bytes taken from a link in one piece at most.
constexpr std::size_t ReadPiece = 64 * 1024;

} // namespace

VoiceAudio::VoiceAudio(QWidget& owner, const VoiceDevices& devices, Events events)
    : m_recorder(new TLiveAudioRecorder(&owner, devices.input ? devices.input() : nullptr)),
      m_player(new TLiveAudioPlayer(&owner, devices.output ? devices.output() : nullptr)),
      m_events(std::move(events)),
      m_outgoing(TAudioBuffer::DefaultCapacity, voiceFormat().blockAlign)
{
    setObjectName(QStringLiteral("VoiceAudio"));
    m_recorder->setObjectName(QStringLiteral("LocalRecorder"));
    m_player->setObjectName(QStringLiteral("LocalPlayer"));
    configure();
}

VoiceAudio::~VoiceAudio()
{
    // The devices' threads end here, before anything they use goes.
    delete m_recorder;
    delete m_player;
}

void VoiceAudio::configure()
{
    m_recorder->SetPCMFormat(Format);
    m_recorder->SetBufferLength(BufferLengthMs);
    m_recorder->SetBufferCount(BufferCount);
    m_recorder->SetAsync(true);
    m_recorder->OnData = [this](QObject*, void* buffer, std::uint32_t size, bool&) { recorded(buffer, size); };
    m_recorder->OnLevel = [this](QObject*, int level) { levelChanged(false, level); };
    const auto deviceError = [this](QObject* sender) {
        auto* device = static_cast<TWaveIO*>(sender);
        failed(device->GetErrorText(device->LastError()));
    };
    m_recorder->OnError = deviceError;

    // The player asks for its format, so the block align is known before the first byte plays.
    m_player->SetPCMFormat(nonePCM);
    m_player->SetBufferLength(BufferLengthMs);
    m_player->SetBufferCount(BufferCount);
    m_player->SetBufferInternally(false);
    m_player->SetAsync(true);
    m_player->OnFormat = [this](QObject*, TWaveFormatEx*& format, bool& FreeIt) {
        format = new TWaveFormatEx(voiceFormat());
        FreeIt = true;
        m_incoming.SetBlockAlign(format->blockAlign);
        m_chunkBytes = BytesForMilliseconds(*format, PlayChunkMs);
    };
    m_player->OnDataPtr = [this](QObject*, void*& buffer, std::uint32_t&, bool& FreeIt) {
        return playData(buffer, FreeIt);
    };
    m_player->OnLevel = [this](QObject*, int level) { levelChanged(true, level); };
    m_player->OnError = deviceError;
}

bool VoiceAudio::Start(platform::SocketConnection& link, std::string& error)
{
    Stop();
    m_link = &link;
    m_linkUp = true;
    ++m_generation;
    m_failurePosted = false;
    {
        const std::lock_guard lock(m_failureLock);
        m_failure.clear();
    }
    try {
        m_recorder->SetActive(true);
        if (m_recorder->Active())
            m_player->SetActive(true);
    } catch (const std::exception& e) {
        const std::lock_guard lock(m_failureLock);
        m_failure = e.what();
    }
    if (m_recorder->Active() && m_player->Active())
        return true;
    {
        const std::lock_guard lock(m_failureLock);
        error = m_failure;
    }
    Stop();
    return false;
}

void VoiceAudio::MoveTo(platform::SocketConnection& link)
{
    if (m_link)
        m_link = &link;
}

void VoiceAudio::Stop()
{
    // The devices are stopped before the link is marked down: a player that asked for data
    // in between would end its stream by itself and then wait for its queued buffers to play
    // out instead of being reset.
    try {
        m_recorder->SetActive(false);
        m_player->SetActive(false);
    } catch (...) {
        m_linkUp = false;
        m_link = nullptr;
        throw;
    }
    m_linkUp = false;
    m_link = nullptr;
    // The audio storage goes with the call; the next call makes it again.
    m_incoming.Release();
    m_outgoing.Release();
    std::vector<char>().swap(m_scratch);
    m_dropped = 0;
    m_leastWaiting = SIZE_MAX;
    m_arrivals = 0;
    m_leastWaitingShort = SIZE_MAX;
    m_arrivalsShort = 0;
    m_backlogDebt = 0;
    m_levelIn = 0;
    m_levelOut = 0;
}

void VoiceAudio::ReadFrom(platform::SocketConnection& link)
{
    if (m_scratch.size() < ReadPiece)
        m_scratch.resize(ReadPiece);
    for (;;) {
        const int available = link.ReceiveLength();
        if (available <= 0)
            return;
        const int got = link.ReceiveBuf(m_scratch.data(), static_cast<int>(std::min<std::size_t>(available, ReadPiece)));
        if (got <= 0)
            return;
        Receive(m_scratch.data(), static_cast<std::size_t>(got));
    }
}

void VoiceAudio::Receive(const char* data, std::size_t count)
{
    if (!m_linkUp || count == 0)
        return;
    // What still waits as the new audio comes: the backlog the stream keeps, in the incoming
    // buffer and in the player's queue (after a stall the player refills its whole queue from
    // the audio that piled up, and that part of the delay would otherwise never be seen).
    const std::size_t waiting = m_incoming.Size();
    const std::size_t queued = m_player->BuffersHeld() * m_chunkBytes.load();
    m_leastWaiting = std::min(m_leastWaiting, waiting + queued);
    m_leastWaitingShort = std::min(m_leastWaitingShort, waiting + queued);
    // The surplus is dropped from the oldest audio not yet handed to the player, now and from
    // what arrives next until it is paid: the player then finds too little for a while, and its
    // queue runs down by that much. A large backlog (what a stall leaves) goes after a few
    // arrivals; a small one after the long window, so jitter drops nothing.
    if (++m_arrivalsShort >= StallWindow) {
        if (m_leastWaitingShort > bytesFor(StallLimitMs))
            m_backlogDebt = m_leastWaitingShort - bytesFor(BacklogKeepMs);
        m_leastWaitingShort = SIZE_MAX;
        m_arrivalsShort = 0;
    }
    if (++m_arrivals >= BacklogWindow) {
        if (m_leastWaiting > bytesFor(BacklogLimitMs))
            m_backlogDebt = std::max(m_backlogDebt, m_leastWaiting - bytesFor(BacklogKeepMs));
        m_leastWaiting = SIZE_MAX;
        m_arrivals = 0;
    }
    // The buffer keeps a part frame until its rest arrives, so the player only ever gets
    // whole frames.
    m_dropped += m_incoming.Append(data, count);
    if (m_backlogDebt > 0) {
        const std::size_t held = m_incoming.Size();
        const std::size_t cut = m_incoming.KeepNewest(held - std::min(held, m_backlogDebt));
        m_dropped += cut;
        m_backlogDebt -= std::min(cut, m_backlogDebt);
    }
}

void VoiceAudio::Flush()
{
    if (!m_link || !m_linkUp) {
        m_outgoing.Clear();
        return;
    }
    if (m_link->PendingWriteBytes() >= MaxUnsentBytes)
        return; // what waits stays bounded in the buffer; the next block tries again
    void* data = nullptr;
    std::size_t count = 0;
    if (!m_outgoing.TakeAll(data, count))
        return;
    m_link->SendText(std::string_view(static_cast<const char*>(data), count));
    std::free(data);
}

// ---- on the devices' threads ----

void VoiceAudio::recorded(const void* data, std::uint32_t size)
{
    if (!m_linkUp)
        return;
    m_outgoing.Append(data, size);
    if (!m_flushPosted.exchange(true))
        QMetaObject::invokeMethod(this, [this] {
            m_flushPosted = false;
            platform::guarded([this] { Flush(); });
        }, Qt::QueuedConnection);
}

std::uint32_t VoiceAudio::playData(void*& buffer, bool& freeIt)
{
    buffer = nullptr;
    if (!m_linkUp)
        return 0; // the link is gone: the stream ends
    const std::uint32_t chunk = m_chunkBytes;
    void* block = chunk ? std::malloc(chunk) : nullptr;
    const std::size_t n = block ? m_incoming.Read(block, chunk) : 0;
    if (n == 0) {
        std::free(block);
        return SilenceMs; // nothing has come yet: a short silence keeps the stream going
    }
    buffer = block;
    freeIt = true;
    return static_cast<std::uint32_t>(n);
}

void VoiceAudio::levelChanged(bool in, int level)
{
    (in ? m_levelIn : m_levelOut) = level;
    if (!m_levelsPosted.exchange(true))
        QMetaObject::invokeMethod(this, [this] { platform::guarded([this] { deliverLevels(); }); }, Qt::QueuedConnection);
}

void VoiceAudio::failed(const std::string& message)
{
    {
        const std::lock_guard lock(m_failureLock);
        if (m_failure.empty())
            m_failure = message.empty() ? std::string("The sound device failed") : message;
    }
    if (!m_linkUp || m_failurePosted.exchange(true))
        return;
    const std::uint64_t generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] { platform::guarded([&] { deliverFailure(generation); }); },
                              Qt::QueuedConnection);
}

// ---- on this object's thread ----

void VoiceAudio::deliverLevels()
{
    m_levelsPosted = false;
    if (m_events.levels)
        m_events.levels(m_linkUp ? m_levelIn.load() : 0, m_linkUp ? m_levelOut.load() : 0);
}

void VoiceAudio::deliverFailure(std::uint64_t generation)
{
    // A failure of an earlier start (reported by its return value) is not this one's.
    if (!Running() || generation != m_generation)
        return;
    std::string message;
    {
        const std::lock_guard lock(m_failureLock);
        message = m_failure;
    }
    if (m_events.deviceFailed)
        m_events.deviceFailed(message);
}

} // namespace conversations
