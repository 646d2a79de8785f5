// The parts of the DOS interface that every implementation shares: a search takes all
// its matches when it starts, and find next hands them out one by one.
#include "installer/dos/dos.h"

#include <utility>

namespace dos {
namespace {

int TakeNext(SearchRec& rec) {
  if (rec.pending.empty()) return kErrorNoMoreFiles;
  DirEntry& next = rec.pending.front();
  rec.name = std::move(next.name);
  rec.attr = next.attr;
  rec.size = next.size;
  rec.pending.erase(rec.pending.begin());
  return kErrorNone;
}

}  // namespace

int Dos::FindNext(SearchRec& rec) { return TakeNext(rec); }

int Dos::Exec(std::string_view path, std::string_view params) {
  return RunProgram(path.substr(0, kMaxExecPath), params.substr(0, kMaxExecParams));
}

int Dos::BeginSearch(std::vector<DirEntry> matches, SearchRec& rec) {
  rec.pending = std::move(matches);
  return TakeNext(rec);
}

}  // namespace dos
