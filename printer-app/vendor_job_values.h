// The model's settings a job names as vendor attributes, checked when the
// job is submitted.
//
// PAPPL 1.3.1 takes a job's vendor attribute as the client sends it, with
// no look at its -supported values or its syntax (no release up to 1.4.11
// does); a value the model cannot print with was accepted and the job
// aborted when it started.  The request guard refuses such a job at once
// (request_guard.h, submission_refusal.h).
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "app_context.h"

// The first vendor attribute of the request's job group whose value the
// model does not take: of another syntax than the setting's (integer,
// boolean, keyword), more than one value, out of the setting's range or
// not among its offered keywords.  Sets reason to name the attribute and
// the value; nullptr when every one is taken.
ipp_attribute_t* RefusedVendorJobValue(ipp_t* pRequest, const ModelInfo& model, std::string& reason);
