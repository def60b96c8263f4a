return 'page in ui folder'
