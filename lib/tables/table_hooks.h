// The routines every program supplies to the code table list window and
// editor. A program with nothing to add keeps the empty defaults; one that
// takes part derives from TableHooks and sets Runtime::table_hooks to its
// object for the whole run.
//
// All arguments are by reference, as the editor hands them over: a hook may
// change them and the editor carries on with what it finds. The caller data
// is the text the program gave TABLE, passed to every hook unchanged.
#pragma once

#include <string>

namespace virn {

class Runtime;

class TableHooks {
 public:
  virtual ~TableHooks() = default;

  // After each list round, before the action is carried out. Setting the
  // action to 0 keeps the list open; leaving 3, 4 or 5 lets the editor run
  // (a program whose table has no questions fills the form values here).
  virtual void TBLACTION(Runtime& /*rt*/, int& /*action*/, std::string& /*result*/,
                         std::string& /*caller*/, int& /*file_number*/) {}
  // After each answer of the entry form, once the value is normalised. It may
  // change the value; making the field number negative rejects the answer
  // (the editor beeps and asks field |n| again).
  virtual void TBLFIELD(Runtime& /*rt*/, std::string& /*caller*/, int& /*field*/,
                        std::string& /*value*/, int& /*action*/) {}
  // When the key field has been answered: result > 0 the code exists
  // already; < 0 skip the duplicate check; 0 let the editor scan the file.
  virtual void TBLSEARCH(Runtime& /*rt*/, std::string& /*caller*/, std::string& /*value*/,
                         int& /*result*/) {}
  // After the record has been written.
  virtual void TBLSTORED(Runtime& /*rt*/, std::string& /*caller*/, int& /*record*/,
                         int& /*action*/) {}
  // Before a confirmed deletion: setting the record number to 0 cancels it.
  virtual void TBLBEFDEL(Runtime& /*rt*/, std::string& /*caller*/, int& /*record*/) {}
  // After the record has been removed.
  virtual void TBLDELETED(Runtime& /*rt*/, std::string& /*caller*/, int& /*record*/) {}
  // Whenever the list window highlights a record.
  virtual void LISTMOVED(Runtime& /*rt*/, int& /*record*/) {}
};

// The program's table hooks, or the empty ones when it set none.
TableHooks& table_hooks(Runtime& rt);

}  // namespace virn
