#pragma once
// Registration of the record types that parameter values may hold, with their stream
// operators under the "Variant_" alias names.

// Idempotent and cheap after the first call; the record stream runs it on every call.
void registerParamRecordMetaTypes();

// Metatype ids, looked up once.
int sequenceTemplateTypeId();
int machineModelPartTypeId();
int parseListTypeId();
int paramItemStructTypeId();
