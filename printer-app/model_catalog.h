// Finding the installed models and reading what each offers, with the
// readers of the configuration tool and the print filter.
#pragma once

#include <string>

#include "app_context.h"

// Fills context.models (and context.drivers) from every folder
// <rootDir>/<model>/bin/inf/ that holds a function list qv<model>func.  A
// model whose files cannot be read is left out, the reason in
// context.modelErrors (the server logs them; the sub-commands, which load
// the models too, say nothing).  Returns the number of models found.
size_t LoadModels(AppContext& context);

// Reads one model from its folder.  False with error set.
bool LoadModel(const std::string& name, const std::string& dir, ModelInfo& model, std::string& error);
