// The parts of the DOS interface that every implementation shares: a search takes all
// its matches when it starts, and find next hands them out one by one; a block of a file
// copy is a read and a write.
#include "installer/dos/dos.h"

#include <iterator>
#include <utility>

namespace dos {
namespace {

int TakeNext(SearchRec& rec) {
  if (rec.pending.empty()) return kErrorNoMoreFiles;
  DirEntry& next = rec.pending.front();
  rec.name = std::move(next.name);
  rec.attr = next.attr;
  rec.size = next.size;
  rec.pending.pop_front();
  return kErrorNone;
}

}  // namespace

int Dos::FindNext(SearchRec& rec) { return TakeNext(rec); }

BlockCopy Dos::CopyBlock(int from, int to, std::span<std::uint8_t> buf) {
  BlockCopy block;
  Result<std::size_t> read = Read(from, buf);
  if (!read.Ok()) {
    block.read_error = read.error;
    return block;
  }
  block.read = read.value;
  if (block.read == 0) return block;
  Result<std::size_t> written = Write(to, buf.first(block.read));
  block.write_error = written.error;
  block.written = written.value;
  return block;
}

int Dos::Exec(std::string_view path, std::string_view params) {
  return RunProgram(path.substr(0, kMaxExecPath), params.substr(0, kMaxExecParams));
}

int Dos::BeginSearch(std::vector<DirEntry> matches, SearchRec& rec) {
  rec.pending.assign(std::make_move_iterator(matches.begin()),
                     std::make_move_iterator(matches.end()));
  return TakeNext(rec);
}

}  // namespace dos
