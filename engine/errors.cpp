/*
 * Function-local statics give each error one fixed object, so Error::Is can compare by identity.
 */
#include "engine/errors.h"

namespace qz {

const Error& ErrCloudInvalid() {
  static const Error e = Error::New("cloud invalid");
  return e;
}

const Error& ErrDone() {
  static const Error e = Error::New("DONE");
  return e;
}

}  // namespace qz
