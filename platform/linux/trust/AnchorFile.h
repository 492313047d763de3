#pragma once
// The anchors of a certificate bundle (one PEM file of many certificates), as a lookup of an
// OpenSSL store that decodes a certificate only when a chain asks for its subject. The bundle is
// read on the first lookup; a subject name is decoded only when its letters match the name asked
// for, so a bundle of a hundred and fifty roots costs a process that verifies one file little
// more than reading it and the two or three roots it needs.
#include <openssl/x509_vfy.h>

#include <string>

namespace Platform::Detail {

// Adds the lookup over the bundle at path to store; false when OpenSSL refuses it. A missing or
// unreadable file holds no anchors, as OpenSSL's own file lookup treats it.
bool AddAnchorFileLookup(X509_STORE* store, const std::string& path);

}  // namespace Platform::Detail
