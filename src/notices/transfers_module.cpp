/*
 * Exports one C-named function that hands out a single static pair of mail and SMS transfer
 * functions.
 */
#include "transfers.h"

extern "C" __attribute__((visibility("default"))) const tardel::notices::Transfers* tardel_transfers_1() {
    static const tardel::notices::Transfers transfers{&tardel::notices::transferMail,
                                                      &tardel::notices::transferSms};
    return &transfers;
}
