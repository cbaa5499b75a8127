# mapi
