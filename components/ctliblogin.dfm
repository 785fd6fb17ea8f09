object CTPasswordDlg: TCTPasswordDlg
  Left = 245
  Top = 108
  BorderStyle = bsDialog
  Caption = 'Login'
  ClientHeight = 155
  ClientWidth = 222
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnActivate = FormActivate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 70
    Width = 55
    Height = 13
    Caption = '&Password'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label2: TLabel
    Left = 8
    Top = 44
    Width = 32
    Height = 13
    Caption = '&Login'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Label3: TLabel
    Left = 8
    Top = 18
    Width = 38
    Height = 13
    Caption = '&Server'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlack
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Bevel1: TBevel
    Left = 1
    Top = 0
    Width = 220
    Height = 116
    Shape = bsFrame
  end
  object Label4: TLabel
    Left = 8
    Top = 96
    Width = 39
    Height = 13
    Caption = '&Rdbms'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Password: TEdit
    Left = 74
    Top = 62
    Width = 137
    Height = 21
    PasswordChar = '*'
    TabOrder = 2
  end
  object OKBtn: TButton
    Left = 28
    Top = 124
    Width = 71
    Height = 25
    Caption = 'OK'
    Default = True
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ModalResult = 1
    ParentFont = False
    TabOrder = 4
  end
  object CancelBtn: TButton
    Left = 124
    Top = 124
    Width = 71
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold]
    ModalResult = 2
    ParentFont = False
    TabOrder = 5
  end
  object username: TEdit
    Left = 74
    Top = 36
    Width = 137
    Height = 21
    TabOrder = 1
  end
  object server: TComboBox
    Left = 74
    Top = 10
    Width = 137
    Height = 21
    ItemHeight = 13
    Sorted = True
    TabOrder = 0
    OnChange = serverChange
  end
  object rdbms: TComboBox
    Left = 74
    Top = 88
    Width = 137
    Height = 21
    Style = csDropDownList
    ItemHeight = 13
    Items.Strings = (
      'Sybase SQL Server'
      'SQLAnywhere')
    TabOrder = 3
  end
end
