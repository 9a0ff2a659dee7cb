#pragma once
// The program's sound output: one mixer, fed either by an SDL audio device (48 kHz, float
// stereo, at most 256-frame buffers) or, in headless runs, by the program itself on simulated
// time (RenderOffline), which gives the same samples for the same inputs. Also keeps the record
// of sounds started: an optional log file (format in docs/sound-log.md) and counts per clip.
// Everything here is for the main thread; only the device callback runs on the audio thread.
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Mixer.hpp"
#include "engine/audio/WavWriter.hpp"

namespace engine {

class AudioSystem {
 public:
  static constexpr int kBufferFrames = 256;

  explicit AudioSystem(Mixer::Config config = {});
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The system that players use: the most recently made one still alive.
  static AudioSystem* Instance();

  // Opens the default device. When it cannot be opened the system stays offline (silent) with a
  // warning and false is returned. A system starts offline.
  bool OpenDevice();
  // Closes the device, if any; from now on the program drives the mixer with RenderOffline.
  void OpenOffline();
  bool IsOffline() const { return device_ == 0; }
  // Frames per device buffer (what SDL gave), or the offline rendering block.
  int BufferFrames() const { return buffer_frames_; }

  // Offline: mixes `seconds` more of sound (rounded to whole frames over the run, so many short
  // steps add up to exactly the same frames as one long one) and writes it to the WAV output.
  void RenderOffline(double seconds);
  // Per frame: renders offline when there is no device, then polls the mixer.
  void Update(double frame_seconds);
  void Poll() { mixer_.Poll(); }

  // Offline only: everything mixed from now on goes to a 16-bit stereo 48 kHz WAV file, whose
  // header is completed when the output is closed (CloseWavOutput, OpenDevice, destruction).
  bool SetWavOutput(const std::string& path);
  void CloseWavOutput();

  // One line per sound started; see docs/sound-log.md. An empty path closes the log.
  bool SetSoundLog(const std::string& path);
  // Where the log's times come from; by default the seconds of sound mixed so far.
  void SetTimeSource(std::function<double()> now);
  double Now() const;

  // How many sounds of this clip path have been started since the system was made.
  int CountStarted(std::string_view clip_path) const;
  const std::map<std::string, int, std::less<>>& StartedCounts() const { return started_; }

  // Starts a voice and records it (log line, count). `volume` is played as given; `owner`
  // names the player in the log. Used by AudioPlayer.
  VoiceId Start(PlayerId player, const ClipPtr& clip, float volume, bool main, bool loop,
                const std::string& owner);

  Mixer& GetMixer() { return mixer_; }
  const Mixer& GetMixer() const { return mixer_; }

 private:
  static void Callback(void* self, std::uint8_t* stream, int bytes);
  void CloseDevice();

  Mixer mixer_;
  std::uint32_t device_ = 0;
  bool sdl_audio_ = false;  // SDL's audio subsystem initialised by us
  int buffer_frames_ = kBufferFrames;

  double offline_seconds_ = 0;
  std::int64_t offline_frames_ = 0;
  std::vector<float> offline_buffer_;
  std::unique_ptr<WavWriter> wav_;

  std::ofstream log_;
  std::string log_path_;
  std::function<double()> now_;
  std::map<std::string, int, std::less<>> started_;
};

}  // namespace engine
