// The program's own ippRead: IPP messages nested too deeply or too long are
// refused while they are read, before libcups builds them.
//
// libcups 2.4.2 (Debian 12's, which PAPPL 1.3.1 runs on) reads a collection
// value by calling its reader again for the collection, with no limit on
// the depth: a Get-Printer-Attributes request of some 8,000 collections
// nested in each other (about 200 KB, sent before any login) overflows the
// stack of PAPPL's client thread and kills the server.  PAPPL reads every
// request with ippRead before it runs any code of the application.  No
// issue was filed; libcups 2.4.12 refuses collections nested more than 10
// deep ("Fixed a recursion issue in ippReadIO").
//
// The program therefore defines ippRead itself, exported so that PAPPL's
// calls come here (the link option is set with the application's library):
// it reads through libcups's ippReadIO with a reader of its own that
// follows the message's encoding as the bytes pass and fails the read
// - when collections nest deeper than kMaxCollectionDepth (IPP's own
//   attributes nest three or four levels: media-col in overrides in a job),
// - when a request a server reads (its HTTP state is POST_RECV) grows past
//   kMaxRequestBytes before its end-of-attributes tag (requests carry their
//   document after that tag; the document is not counted).
// and, once a request of the administrators' local socket is read (the
// request guard does not see them), fails a Set-Printer-Attributes or
// Create-Printer request with a printer value PAPPL cannot read without
// harm (RefusedSettableAttribute without the model, settable_attributes.h).
// PAPPL then answers 400 Bad Request and closes the connection.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

// The deepest nesting of collections read, as libcups 2.4.12 allows.
inline constexpr int kMaxCollectionDepth = 10;

// The longest IPP request a server reads, attributes only.
inline constexpr size_t kMaxRequestBytes = 256 * 1024;

// Looks up libcups's reader and keeps the system for the log lines of
// refusals; call once before the server's threads start.
void SetIppReadLimitsSystem(pappl_system_t* system);
