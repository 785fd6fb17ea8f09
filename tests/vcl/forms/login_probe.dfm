object ProbeLogin: Tf_probe_login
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
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Bevel1: TBevel
    Left = 1
    Top = 0
    Width = 220
    Height = 116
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
    ModalResult = mrOk
    TabOrder = 4
  end
  object CancelBtn: TButton
    Left = 124
    Top = 124
    Width = 71
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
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
    Items.Strings = (
      'Sybase SQL Server'
      'SQLAnywhere')
    TabOrder = 3
  end
end
