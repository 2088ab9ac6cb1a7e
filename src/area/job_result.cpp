/*
 * Turns a PreparedDir into a flat string of bytes and back. No field carries a tag, so the two
 * functions agree only through their order: each out.Number or out.Text in EncodePrepared has its
 * in.Number or in.Text at the same place in DecodePrepared, and a field added, dropped or moved
 * must change in both. Decoding goes on after a failed read and is judged once, at the end.
 */
#include "area/job_result.h"

#include <cstdint>
#include <utility>

namespace area {
namespace {

// Numbers as 8 bytes, least significant first; texts as their length and their bytes.
class Writer {
 public:
  void Number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void Text(std::string_view text) {
    Number(text.size());
    bytes_ += text;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Takes values off the front of bytes_, which is only a view: the encoded bytes must outlive the
// reader. A failure sticks in failed_; later calls may still return values, which then mean
// nothing.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Number() {
    if (bytes_.size() < 8) {
      failed_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[i])) << (8 * i);
    }
    bytes_.remove_prefix(8);
    return value;
  }
  std::string Text() {
    const std::uint64_t size = Number();
    // Compared before anything is copied, so a length of 2^60 in front of 5 bytes fails and
    // allocates nothing.
    if (size > bytes_.size()) {
      failed_ = true;
      return {};
    }
    std::string text(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return text;
  }
  bool failed() const { return failed_; }
  bool whole() const { return !failed_ && bytes_.empty(); }

 private:
  std::string_view bytes_;
  bool failed_ = false;
};

// Whether there is a reason, and which: 0 for none.
std::uint64_t ReasonNumber(const std::optional<Reason>& reason) {
  // The step of one keeps an enumerator of value 0 apart from no reason: it travels as 1, and
  // DecodePrepared subtracts the 1 again.
  return reason ? static_cast<std::uint64_t>(*reason) + 1 : 0;
}

}  // namespace

std::string EncodePrepared(const PreparedDir& prepared) {
  Writer out;
  out.Text(prepared.entry.text);
  out.Number(prepared.entry.read ? 1 : 0);
  out.Number(prepared.entry.error);
  const PackResult& packed = prepared.packed;
  out.Number(ReasonNumber(packed.reason));
  out.Number(packed.already_packed ? 1 : 0);
  out.Number(packed.arj_exit_code);
  out.Number(packed.error);
  out.Text(packed.archive);
  out.Text(packed.file.dos_name);
  out.Text(packed.file.host_name);
  out.Number(packed.file.size);
  out.Number(static_cast<std::uint64_t>(packed.difference));
  out.Number(packed.left_out.size());
  for (const LeftOut& left : packed.left_out) {
    out.Text(left.host_name);
    out.Number(static_cast<std::uint64_t>(left.kind));
  }
  out.Number(packed.archive_device);
  out.Number(packed.archive_inode);
  // Widened with its sign, so that a negative value survives: -1 travels as eight FFh bytes and
  // casts back to -1.
  out.Number(static_cast<std::uint64_t>(static_cast<std::int64_t>(packed.arj_signal)));
  out.Number(packed.arj_start_error);
  out.Number(packed.staged ? 1 : 0);
  return out.Take();
}

std::optional<PreparedDir> DecodePrepared(std::string_view bytes) {
  Reader in(bytes);
  PreparedDir prepared;
  prepared.entry.text = in.Text();
  prepared.entry.read = in.Number() != 0;
  prepared.entry.error = static_cast<std::uint16_t>(in.Number());
  PackResult& packed = prepared.packed;
  if (const std::uint64_t reason = in.Number(); reason != 0) {
    packed.reason = static_cast<Reason>(reason - 1);
  }
  packed.already_packed = in.Number() != 0;
  packed.arj_exit_code = static_cast<std::uint8_t>(in.Number());
  packed.error = static_cast<std::uint16_t>(in.Number());
  packed.archive = in.Text();
  packed.file.dos_name = in.Text();
  packed.file.host_name = in.Text();
  packed.file.size = in.Number();
  packed.difference = static_cast<ArchiveComparison::Difference>(in.Number());
  const std::uint64_t left_out = in.Number();
  // The count comes from the bytes themselves, so the loop also ends at the first failed read;
  // otherwise a huge count would go on appending empty entries.
  for (std::uint64_t i = 0; i < left_out && !in.failed(); ++i) {
    LeftOut left;
    left.host_name = in.Text();
    left.kind = static_cast<LeftOut::Kind>(in.Number());
    packed.left_out.push_back(std::move(left));
  }
  packed.archive_device = in.Number();
  packed.archive_inode = in.Number();
  packed.arj_signal = static_cast<int>(static_cast<std::int64_t>(in.Number()));
  packed.arj_start_error = static_cast<std::uint16_t>(in.Number());
  packed.staged = in.Number() != 0;
  // Bytes left over refuse the encoding just as missing ones do.
  if (!in.whole()) return std::nullopt;
  return prepared;
}

}  // namespace area
